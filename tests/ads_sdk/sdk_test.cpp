/*
 * Drives the simulated ads SDK through engine frames and compares what it reports, and at what
 * time, with exact traces. The tests build an AdsWorld, whose default settings have fixed
 * latencies and certain fill, and change the settings they are about. A request never answers
 * inside its own call, so a test asks first, runs frames with wait() or frame(), and then reads
 * what the callbacks wrote into its local variables. Loads need a finished initialisation, which
 * is what initialise() provides. The waits count real time and end a little after the latency they
 * cover, so a late answer fails the test as surely as a wrong one.
 */
#include <gtest/gtest.h>

// Index: delivery and time, initialisation, loads, handles, full-screen ads, banner views,
// the screen.

#include <cmath>
#include <map>

#include "fixture.h"

using namespace sf;
using namespace sf::ads;
using namespace sf::ads::test;

namespace {

// Marks each frame hook, so a trace shows where in a frame a callback came.
class FrameMark : public Component {
  SF_COMPONENT(FrameMark)
 public:
  // Borrowed, not owned. Left null, the component records nothing and only runs its hook.
  std::vector<std::string>* trace = nullptr;
  // Runs once, in the next frame, after that frame's trace entry has been written.
  std::function<void()> onHook;
  void onFrame() override {
    if (trace) trace->push_back(fmt::format("hook f{}", engine().time().frame));
    // The member is emptied before the call, so the hook cannot run again in the next frame, and a
    // hook that sets a new onHook from its own body does not lose it.
    if (onHook) std::exchange(onHook, nullptr)();
  }
};

// Stamps an entry with the engine's frame number instead of a time: "init" in the first frame
// becomes "init f1". Latencies are zero where this is used, so the frame is the only thing left to
// tell answers apart.
std::string frameTag(Engine& e, const char* what) { return fmt::format("{} f{}", what, e.time().frame); }

}  // namespace

// ---------------------------------------------------------------- delivery and time

TEST(AdsDelivery, CallbacksComeAtTheObserverPointOfALaterFrameNeverInsideTheCall) {
  // With no latency at all, any delay seen in the trace comes from the delivery rule itself and
  // not from a timer.
  AdsSettings s = exactSettings();
  s.initLatency = 0;
  s.consentLatency = 0;
  s.of(Format::interstitial).latency = 0;
  AdsWorld w(s);
  auto* mark = w.engine.create("mark")->add<FrameMark>();
  mark->trace = &w.trace;

  w.sdk->initialize([&](const std::optional<InitStatus>&) {
    w.trace.push_back(frameTag(w.engine, "init"));
    // Asked from inside a callback: answered by a later pump, not by this one.
    w.sdk->loadInterstitial(testAdUnitId(Format::interstitial), {},
                            [&](std::shared_ptr<InterstitialAd>, const std::optional<AdError>&) {
                              w.trace.push_back(frameTag(w.engine, "load"));
                            });
  });
  EXPECT_TRUE(w.trace.empty()) << "a callback ran inside the call that asked for it";
  // Asked from a frame hook: answered after the hooks of a later frame.
  mark->onHook = [&] {
    // This request is made before the SDK delivers anything in f1, yet the delivery of f1 leaves
    // it alone. A request therefore waits for the next frame even when an earlier one is answered
    // in between.
    w.sdk->requestConsentInfoUpdate([&](const std::optional<AdError>&) { w.trace.push_back(frameTag(w.engine, "consent")); });
  };
  // The third frame is there to show that nothing is answered twice: it adds its hook entry and no
  // more.
  for (int i = 0; i < 3; ++i) w.frame();
  // The hook of f1 asked for consent before the init callback asked for the load: both come in f2.
  EXPECT_EQ(w.trace, (std::vector<std::string>{"hook f1", "init f1", "hook f2", "consent f2", "load f2", "hook f3"}));
}

TEST(AdsDelivery, LatenciesRunOnRealTimeWhateverTheGameSpeed) {
  // At speed 0 the game clock stands still, so a latency measured on game time would never end,
  // and at speed 4 it would end four times too early. wait() counts unscaled time and is not
  // affected.
  for (float speed : {0.f, 0.5f, 1.f, 4.f}) {
    AdsWorld w;
    w.engine.setSpeed(speed);
    // The origin of the marks stays at 0 here, so they count from the start of the world.
    w.sdk->initialize([&](const std::optional<InitStatus>&) { w.mark("init"); });
    // Asked while initialisation runs: its latency counts from the end of initialisation.
    w.sdk->loadRewarded("game/rewarded-1", {}, [&](std::shared_ptr<RewardedAd> ad, const std::optional<AdError>& e) {
      w.mark(ad ? "rewarded" : "failed: " + e->text());
    });
    w.wait(1.0);
    w.sdk->loadInterstitial("game/interstitial-1", {},
                            [&](std::shared_ptr<InterstitialAd>, const std::optional<AdError>&) { w.mark("interstitial"); });
    w.wait(2.0);
    // Initialisation takes 0.5 s. The rewarded load adds its 1 s to that and answers at 150, where
    // counting from the request would give 100. The interstitial is asked for at 1.0 s, with
    // initialisation over, and answers at 200.
    EXPECT_EQ(w.trace, (std::vector<std::string>{"init@50", "rewarded@150", "interstitial@200"})) << "speed " << speed;
    EXPECT_NEAR(w.engine.now(), 3.0 * speed, 1e-3) << "the game's own time follows its speed";
  }
}

TEST(AdsInitialisation, ReportsItsAdaptersOrNothingAndCanBeRetried) {
  AdsSettings s = exactSettings();
  // Makes the initialisation end without a status. The settings stay editable on the live SDK,
  // which the second half of the test relies on.
  s.initFails = true;
  AdsWorld w(s);
  std::vector<std::optional<InitStatus>> reports;
  w.sdk->initialize([&](const std::optional<InitStatus>& st) { reports.push_back(st); });
  w.sdk->initialize([&](const std::optional<InitStatus>& st) { reports.push_back(st); });  // joins the first
  // Collects the answer of a load that is asked for while the doomed initialisation is still
  // running. Such a load is not dropped: it is answered with an error.
  std::optional<AdError> loadError;
  w.sdk->loadRewarded(testAdUnitId(Format::rewarded), {},
                      [&](std::shared_ptr<RewardedAd>, const std::optional<AdError>& e) { loadError = e; });
  // 0.45 s lies just under the 0.5 s latency and the further 0.06 s brings it to 0.51 s, so the
  // two waits enclose the moment of the report.
  w.wait(0.45);
  EXPECT_TRUE(reports.empty());
  w.wait(0.06);
  // One run of the initialisation answers both callers, each through its own callback.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0] || reports[1]) << "a failed initialisation reports no status";
  EXPECT_FALSE(w.sdk->initialized());
  w.wait(1.0);
  ASSERT_TRUE(loadError);
  EXPECT_EQ(loadError->code, ErrorCode::internalError);
  EXPECT_EQ(loadError->text(), "The SDK is not initialised.");

  // Read by the next initialize() call, so the failed attempt leaves nothing behind that blocks a
  // retry.
  w.sdk->settings().initFails = false;
  w.sdk->initialize([&](const std::optional<InitStatus>& st) { reports.push_back(st); });
  w.wait(0.51);
  ASSERT_EQ(reports.size(), 3u);
  ASSERT_TRUE(reports[2]);
  // Copied into a map so that the comparison does not depend on the order in which the adapters
  // are listed.
  std::map<std::string, AdapterState> adapters;
  for (auto& [name, st] : reports[2]->adapters) adapters[name] = st.state;
  EXPECT_EQ(adapters, (std::map<std::string, AdapterState>{{"SimNetwork", AdapterState::ready},
                                                           {"SimPartnerNetwork", AdapterState::notReady}}));
  EXPECT_TRUE(w.sdk->initialized());
  // Once done, a further call answers a frame later without starting again.
  w.sdk->initialize([&](const std::optional<InitStatus>& st) { reports.push_back(st); });
  // One frame is about 0.017 s, far less than the 0.5 s an initialisation takes, so an answer here
  // proves that no new one was started.
  w.frame();
  EXPECT_EQ(reports.size(), 4u);
  // Counts calls, not starts. Of the four calls the first and third began an initialisation, the
  // second joined the first, and the fourth found it done.
  EXPECT_EQ(w.sdk->count("initialize"), 4);
}

TEST(AdsInitialisation, TheRequestConfigurationAndOptionsAreKept) {
  AdsWorld w;
  EXPECT_EQ(w.sdk->requestConfiguration().tagForChildDirectedTreatment, ChildDirected::unspecified);
  w.sdk->setRequestConfiguration({ChildDirected::yes});
  w.sdk->setAppPauseOnFullScreen(true);
  w.sdk->setEventsOnMainThread(true);
  EXPECT_EQ(w.sdk->requestConfiguration().tagForChildDirectedTreatment, ChildDirected::yes);
  EXPECT_TRUE(w.sdk->appPauseOnFullScreen());
  EXPECT_TRUE(w.sdk->eventsOnMainThread());
  // One entry per call, with the enum written as its number.
  EXPECT_EQ(w.sdk->details("setRequestConfiguration"), (std::vector<std::string>{"childDirected=1"}));
}

// ---------------------------------------------------------------- loads

TEST(AdsLoads, FillRatesHoldOverManySeedsAndTheGamesDrawsStayTheSame) {
  int ads = 0, noFill = 0, network = 0, total = 0;
  std::vector<int> firstOutcomes;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    AdsSettings s = exactSettings();
    s.of(Format::rewarded).fill = 0.6f;
    s.networkErrors = 0.1f;
    s.latencyJitter = 0.5f;
    AdsWorld w(s, seed);
    // The game's generator gets the same seed as a fresh one further down. A single draw taken
    // from it by the SDK would shift its sequence and make the two differ.
    w.engine.random().setSeed(seed);
    w.initialise();
    // The kind of the first answer to arrive, which need not belong to the first request, since
    // jitter can reorder them. The callbacks hold it by reference, so all of them have to run
    // before this pass of the loop ends.
    int first = -1;
    for (int i = 0; i < 20; ++i)
      w.sdk->loadRewarded("game/rewarded-1", {}, [&](std::shared_ptr<RewardedAd> ad, const std::optional<AdError>& e) {
        ++total;
        // 0 is an ad, 1 no fill, 2 a network error, and 3 anything else, which fails the test.
        const int kind = ad ? 0 : e->code == ErrorCode::noFill ? 1 : e->code == ErrorCode::networkError ? 2 : 3;
        if (first < 0) first = kind;
        ads += kind == 0, noFill += kind == 1, network += kind == 2;
        // Inside a lambda this returns from the callback only, so the loop goes on after a
        // failure.
        ASSERT_NE(kind, 3) << e->text();
      });
    w.wait(1.6);  // every latency lies within 0.5 .. 1.5 s
    firstOutcomes.push_back(first);
    // The game's generator gives what it gives without ads.
    Random alone(seed);
    EXPECT_EQ(w.engine.random().next(), alone.next()) << "seed " << seed;
  }
  // 200 seeds with 20 requests each. The rates below divide by this number, so a missing or
  // doubled answer has to stop the test first.
  ASSERT_EQ(total, 4000);
  // The network error is decided ahead of the fill rate, so fill applies to the remaining 90%: 0.9
  // * 0.6 = 0.54, about 2160 ads, then 0.36 or about 1440 without fill, and 400 network errors.
  EXPECT_NEAR(ads / 4000.0, 0.9 * 0.6, 0.03);
  EXPECT_NEAR(noFill / 4000.0, 0.9 * 0.4, 0.03);
  EXPECT_NEAR(network / 4000.0, 0.1, 0.02);
  // Seeds give different runs; the same seed gives the same run.
  EXPECT_GT(std::count(firstOutcomes.begin(), firstOutcomes.end(), 0), 50);
  // Both bounds are loose on purpose. Together they only rule out that the 200 seeds all open with
  // the same kind of answer.
  EXPECT_GT(std::count_if(firstOutcomes.begin(), firstOutcomes.end(), [](int k) { return k != 0; }), 30);
}

TEST(AdsLoads, TheSameSeedGivesTheSameAnswersAtTheSameTimes) {
  // Builds a whole world per call, so two runs share nothing but the seed they are given.
  auto run = [](uint64_t seed) {
    AdsSettings s = exactSettings();
    // Fill, jitter and network errors all leave something to chance here, so each of these draws
    // has to repeat for two traces to be equal.
    s.of(Format::interstitial).fill = 0.5f;
    s.latencyJitter = 0.5f;
    s.networkErrors = 0.2f;
    AdsWorld w(s, seed);
    w.initialise();
    for (int i = 0; i < 10; ++i)
      w.sdk->loadInterstitial("game/interstitial-1", {},
                              [&w, i](std::shared_ptr<InterstitialAd> ad, const std::optional<AdError>& e) {
                                // An entry holds the request's index, its outcome and its time in
                                // hundredths of a second, and the trace keeps the order of
                                // arrival. Comparing two traces therefore compares all four.
                                w.mark(fmt::format("{}:{}", i, ad ? "ad" : e->text()));
                              });
    w.wait(2);
    return w.trace;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(AdsLoads, EachWayARequestCanEnd) {
  struct Case {
    const char* name;
    Format format;
    std::string unit;
    ForcedLoad force;
    float fill;
    const char* expected;  // "ad", "neither" or the error's code and text
  };
  // The rows also show what wins over what. A test unit fills even at fill 0, a malformed id fails
  // even at fill 1, a forced error beats a test unit, and a forced fill beats fill 0.
  const Case cases[] = {
      {"test unit fills at fill 0", Format::rewarded, testAdUnitId(Format::rewarded), ForcedLoad::off, 0, "ad"},
      {"test unit fills at fill 0", Format::appOpen, testAdUnitId(Format::appOpen), ForcedLoad::off, 0, "ad"},
      {"own unit at fill 0", Format::interstitial, "game/interstitial-1", ForcedLoad::off, 0,
       "3 No fill: the network had no ad for this request."},
      {"malformed unit", Format::interstitial, "not a unit", ForcedLoad::off, 1, "4 Invalid ad unit id \"not a unit\"."},
      {"empty unit", Format::rewarded, "", ForcedLoad::off, 1, "4 Invalid ad unit id \"\"."},
      {"banner test unit for an interstitial", Format::interstitial, testAdUnitId(Format::banner), ForcedLoad::off, 1,
       "1 Ad unit \"sim-test/banner\" does not serve interstitial ads."},
      {"forced network error", Format::rewarded, testAdUnitId(Format::rewarded), ForcedLoad::networkError, 1,
       "2 Network error: the ad request timed out."},
      {"forced no fill", Format::appOpen, "game/app-open", ForcedLoad::noFill, 1,
       "3 No fill: the network had no ad for this request."},
      {"forced invalid", Format::interstitial, "game/i", ForcedLoad::invalidAdUnitId, 1,
       "4 Invalid ad unit id \"game/i\"."},
      {"forced neither ad nor error", Format::rewarded, testAdUnitId(Format::rewarded), ForcedLoad::neither, 1,
       "neither"},
      {"forced fill of an own unit at fill 0", Format::interstitial, "game/i", ForcedLoad::fill, 0, "ad"},
  };
  for (const Case& c : cases) {
    AdsSettings s = exactSettings();
    // Applies to every load of this world, unlike scriptLoad(), which is tied to one ad unit.
    s.force = c.force;
    s.of(c.format).fill = c.fill;
    AdsWorld w(s);
    // Without this each row would end in the error for an SDK that is not initialised, whatever
    // the row is about.
    w.initialise();
    std::vector<std::string> answers;
    // Takes only whether an ad came, because the three load calls hand over three different handle
    // types. An answer with both an ad and an error gets a text of its own that no row expects.
    auto note = [&](bool ad, const std::optional<AdError>& e) {
      answers.push_back(ad ? (e ? "ad and error" : "ad")
                           : e ? fmt::format("{} {}", int(e->code), e->text()) : "neither");
    };
    if (c.format == Format::rewarded)
      w.sdk->loadRewarded(c.unit, {}, [&](std::shared_ptr<RewardedAd> ad, const std::optional<AdError>& e) { note(!!ad, e); });
    if (c.format == Format::interstitial)
      w.sdk->loadInterstitial(c.unit, {},
                              [&](std::shared_ptr<InterstitialAd> ad, const std::optional<AdError>& e) { note(!!ad, e); });
    if (c.format == Format::appOpen)
      w.sdk->loadAppOpen(c.unit, {}, [&](std::shared_ptr<AppOpenAd> ad, const std::optional<AdError>& e) { note(!!ad, e); });
    w.wait(1.1);
    // Comparing with a list of one also checks that the callback ran exactly once.
    EXPECT_EQ(answers, (std::vector<std::string>{c.expected})) << c.name;
  }
}

TEST(AdsLoads, ScriptedLatenciesLetTwoRequestsAnswerInReverseOrder) {
  AdsWorld w;
  w.initialise();
  // Initialising has already used up about half a second. Moving the origin here makes the marks
  // count from the three requests.
  w.origin = w.now();
  // A script is used up by one request for its unit. This one leaves the outcome to the usual
  // rates and changes only the latency, to 2 s.
  w.sdk->scriptLoad("game/rewarded-1", {ForcedLoad::off, 2.f});
  w.sdk->scriptLoad("game/rewarded-2", {ForcedLoad::noFill, 0.5f});
  for (const char* unit : {"game/rewarded-1", "game/rewarded-2", "game/rewarded-1"})
    w.sdk->loadRewarded(unit, {}, [&, unit](std::shared_ptr<RewardedAd> ad, const std::optional<AdError>&) {
      w.mark(std::string(unit) + (ad ? " ad" : " error"));
    });
  w.wait(2.1);
  // The third request has no script left: the format's latency and rates.
  EXPECT_EQ(w.trace, (std::vector<std::string>{"game/rewarded-2 error@50", "game/rewarded-1 ad@100",
                                               "game/rewarded-1 ad@200"}));
  // Recorded when the call is made, so this is the order of asking, although the second request
  // was answered first.
  EXPECT_EQ(w.sdk->details("loadRewarded"),
            (std::vector<std::string>{"game/rewarded-1", "game/rewarded-2", "game/rewarded-1"}));
}

TEST(AdsHandles, AreShownOnceDestroyedOnceAndCounted) {
  AdsWorld w;
  w.initialise();
  auto a = w.loadOne<InterstitialAd>(testAdUnitId(Format::interstitial));
  auto b = w.loadOne<InterstitialAd>(testAdUnitId(Format::interstitial));
  auto r = w.loadOne<RewardedAd>(testAdUnitId(Format::rewarded));
  ASSERT_TRUE(a && b && r);
  EXPECT_NE(a->id(), b->id());
  ASSERT_TRUE(a->responseInfo());
  EXPECT_EQ(a->responseInfo()->adUnitId, testAdUnitId(Format::interstitial));
  EXPECT_NE(a->responseInfo()->text().find(a->responseInfo()->responseId), std::string::npos);
  // A handle is live from its creation until it is destroyed, so the two interstitials count here
  // and the rewarded ad only in the total over all formats below.
  EXPECT_EQ(w.sdk->handles(Format::interstitial).live(), 2);
  EXPECT_EQ(w.sdk->handles().live(), 3);

  std::vector<std::string> errors;
  for (auto* ad : {a.get(), b.get()})
    ad->onFailedToOpen = [&errors](const AdError& e) { errors.push_back(e.text()); };
  a->onClosed = [&] { w.mark("closed"); };
  EXPECT_TRUE(a->canShow());
  // The ad is used up by the call itself, a frame before it opens, so a second show() in the same
  // frame could not succeed either.
  a->show();
  EXPECT_FALSE(a->canShow()) << "a shown ad cannot be shown again";
  w.wait(5.1);
  ASSERT_TRUE(w.sdk->pressClose());
  // The closed event comes with this frame. The show() after it must be refused because the ad was
  // shown before, not because the screen is taken.
  w.frame();
  a->show();
  b->destroy();
  b->destroy();
  EXPECT_FALSE(b->canShow());
  b->show();
  w.frame();
  EXPECT_EQ(errors, (std::vector<std::string>{"The ad has already been shown.", "The ad has been destroyed."}));
  EXPECT_EQ(w.sdk->handles(Format::interstitial).destroyed, 1);
  // The ad that was shown and closed still counts as live. Closing does not release a handle; only
  // destroy() does.
  EXPECT_EQ(w.sdk->handles(Format::interstitial).live(), 1);
  r->destroy();
  a->destroy();
  EXPECT_EQ(w.sdk->handles().live(), 0);
  EXPECT_EQ(w.sdk->handles().created, 3);
  // Two calls for b, one for r and one for a, against three handles actually destroyed.
  EXPECT_EQ(w.sdk->count("destroy"), 4) << "every call is recorded, also the repeated one";
}

TEST(AdsHandles, GoQuietOnceTheSdkIsGone) {
  // Declared outside the block so that both handles outlive the engine and the SDK they came from.
  std::shared_ptr<RewardedAd> kept;
  std::shared_ptr<BannerView> view;
  {
    AdsWorld w;
    w.initialise();
    kept = w.loadOne<RewardedAd>(testAdUnitId(Format::rewarded));
    view = w.sdk->createBannerView(testAdUnitId(Format::banner), AdSize::banner(), AdPosition::top);
    ASSERT_TRUE(kept);
  }
  int called = 0;
  kept->onFailedToOpen = [&](const AdError&) { ++called; };
  // A refused show() normally reports to onFailedToOpen in a later frame. With no SDK left to
  // deliver it, neither that handler nor the reward callback may run.
  kept->show([&](const Reward&) { ++called; });
  kept->destroy();
  view->load({});
  view->destroy();
  EXPECT_EQ(called, 0);
}

// ---------------------------------------------------------------- full-screen ads

TEST(AdsFullScreen, ARewardedVideoRunsItsEventsInOrderWhileTheGameStandsStill) {
  AdsWorld w;
  w.initialise();
  auto ad = w.loadOne<RewardedAd>(testAdUnitId(Format::rewarded));
  ASSERT_TRUE(ad);
  std::vector<std::string> events;
  AdValue paid;
  ad->onOpened = [&] { events.push_back("opened"); };
  ad->onImpression = [&] { events.push_back("impression"); };
  ad->onPaid = [&](const AdValue& v) { events.push_back("paid"), paid = v; };
  ad->onClicked = [&] { events.push_back("clicked"); };
  ad->onClosed = [&] { events.push_back("closed"); };
  // Writes into the same list as the ad's own events, so the final comparison also fixes where
  // leaving and returning fall between them.
  w.sdk->addAppStateListener([&](AppState s) { events.push_back(appStateName(s)); });
  // A speed other than 1 tells game time from real time, and shows later that the pause gives back
  // the old speed and not the default.
  w.engine.setSpeed(2);
  std::optional<Reward> reward;
  double rewardAt = 0, closeAt = -1;

  const double shownAt = w.now();
  const double gameTime = w.engine.now();
  ad->show([&](const Reward& r) { reward = r, rewardAt = w.now(), events.push_back("reward"); });
  EXPECT_TRUE(events.empty());
  w.frame();
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid"}));
  EXPECT_GT(paid.micros, 0);
  EXPECT_EQ(paid.currency, "USD");
  EXPECT_TRUE(w.engine.paused());
  ASSERT_TRUE(w.sdk->fullScreen());
  EXPECT_EQ(w.sdk->fullScreen()->format, Format::rewarded);
  EXPECT_TRUE(w.sdk->fullScreen()->testAd);

  w.wait(3);
  EXPECT_FALSE(w.sdk->pressClose()) << "the close button shows after 5 s";
  EXPECT_NEAR(w.sdk->fullScreen()->closeIn, 2, 0.05);
  // A tap: clicked, and the user is away for 2 s, during which the video does not run.
  ASSERT_TRUE(w.sdk->tapFullScreen());
  w.frame();
  // Slightly more than the 2 s away, so the video has run for about another 0.1 s: 3 s before the
  // tap and 3.1 s now.
  w.wait(2.1);
  EXPECT_EQ(w.sdk->appState(), AppState::foreground);
  EXPECT_NEAR(w.sdk->fullScreen()->watched, 3.1, 0.05);
  // The limit of 600 frames, or 10 s, keeps a close button that never appears from hanging the
  // test.
  for (int i = 0; i < 600 && !w.sdk->fullScreen()->closeAvailable; ++i) w.frame();
  closeAt = w.now();
  // The button appears at 5 s watched, so 11 s more bring the video to 16 s, past the reward at 15
  // s.
  w.wait(11);
  ASSERT_TRUE(reward);
  EXPECT_EQ(reward->type, "Reward");
  EXPECT_EQ(reward->amount, 1);
  ASSERT_TRUE(w.sdk->pressClose());
  EXPECT_TRUE(w.sdk->coversGame()) << "the ad goes with its closed event";
  w.frame();
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid", "clicked", "Background", "Foreground",
                                              "reward", "closed"}));
  EXPECT_NEAR(closeAt - shownAt, 5 + 2, 0.05) << "5 s watched, 2 s away";
  // Watched time, not time since the show, earns the reward: 15 s of video plus 2 s away makes 17
  // s.
  EXPECT_NEAR(rewardAt - shownAt, 15 + 2, 0.05);
  EXPECT_FALSE(w.sdk->fullScreen());
  EXPECT_FALSE(w.sdk->coversGame());
  // The game did not move while the ad covered it, and its speed is as it was.
  EXPECT_NEAR(w.engine.now() - gameTime, 2 * AdsWorld::kDt, 1e-6) << "only the frame of the show ran, at speed 2";
  EXPECT_FLOAT_EQ(w.engine.speed(), 2.f);
  w.frame();
  EXPECT_FALSE(w.engine.paused());
}

TEST(AdsFullScreen, ClosingBeforeTheEndOfTheVideoGrantsNothing) {
  AdsWorld w;
  w.initialise();
  auto ad = w.loadOne<RewardedAd>(testAdUnitId(Format::rewarded));
  ASSERT_TRUE(ad);
  int rewards = 0, closed = 0;
  ad->onClosed = [&] { ++closed; };
  ad->show([&](const Reward&) { ++rewards; });
  // Past the close delay of 5 s and well before the reward at 15 s.
  w.wait(5.1);
  ASSERT_TRUE(w.sdk->pressClose());
  // The ad is still up until the next frame, but its close has already been taken.
  EXPECT_FALSE(w.sdk->pressClose()) << "one close";
  // Long enough to pass the 15 s mark, so a reward still counting down after the close would show
  // up here.
  w.wait(20);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(rewards, 0);
}

TEST(AdsFullScreen, OneIsOnScreenAtATime) {
  AdsWorld w;
  w.initialise();
  auto first = w.loadOne<InterstitialAd>(testAdUnitId(Format::interstitial));
  auto second = w.loadOne<AppOpenAd>(testAdUnitId(Format::appOpen));
  // All three are loaded before the first show, because loadOne() runs frames of its own and would
  // disturb the timing between the calls below.
  auto third = w.loadOne<InterstitialAd>(testAdUnitId(Format::interstitial));
  ASSERT_TRUE(first && second && third);
  std::vector<std::string> events;
  first->onOpened = [&] { events.push_back("first opened"); };
  second->onFailedToOpen = [&](const AdError& e) { events.push_back("second failed: " + e.text()); };
  second->onOpened = [&] { events.push_back("second opened"); };
  // The closed ad's handler may show the next one at once.
  first->onClosed = [&] {
    events.push_back("first closed");
    // Works only if the screen is free again by the time the closed handler runs; otherwise this
    // show would be refused like the second ad's.
    third->show();
  };
  third->onOpened = [&] { events.push_back("third opened"); };
  first->show();
  second->show();  // the same frame: the first already holds the screen
  w.frame();
  EXPECT_EQ(events, (std::vector<std::string>{"first opened",
                                              "second failed: Another full-screen ad is already on screen."}));
  EXPECT_TRUE(second->canShow()) << "an ad that failed to open can still be shown";
  w.wait(5.05);
  ASSERT_TRUE(w.sdk->pressClose());
  // This frame delivers the closed event, in which the third ad is asked for, and the next one
  // opens it.
  w.frame();
  w.frame();
  EXPECT_EQ(events.back(), "third opened");
  EXPECT_EQ(w.sdk->fullScreen()->adId, third->id());
}

TEST(AdsFullScreen, NoShowFromTheBackground) {
  AdsWorld w;
  w.initialise();
  auto ad = w.loadOne<AppOpenAd>(testAdUnitId(Format::appOpen));
  ASSERT_TRUE(ad);
  std::string failure;
  ad->onFailedToOpen = [&](const AdError& e) { failure = e.text(); };
  w.sdk->setAppState(AppState::background);
  ad->show();
  w.frame();
  EXPECT_EQ(failure, "The app is not in the foreground.");
  EXPECT_FALSE(w.engine.paused()) << "only a full-screen ad stops the game";
  // A refusal does not use the ad up, so it can be shown once the app is back.
  EXPECT_TRUE(ad->canShow());
}

// ---------------------------------------------------------------- banner views

TEST(AdsBanners, SizesAndAnchorsPlaceThemOnTheScreen) {
  AdsWorld w;  // 1080 x 1920 pixels, 3 pixels a unit: 360 x 640 units
  struct Case {
    AdSize size;
    AdPosition at;
    ScreenRect rect;
  };
  const AdSize adaptive = w.sdk->anchoredAdaptiveBannerSize(AdSize::kFullWidth);
  // 360 units wide gives a height of 56 and 320 gives 50, in keeping with one proportion: 360 * 50
  // / 320 = 56.25.
  EXPECT_EQ(adaptive, (AdSize{AdSize::kFullWidth, 56, true}));
  EXPECT_EQ(w.sdk->anchoredAdaptiveBannerSize(320).height, 50);
  // Rectangles are in pixels, sizes in units of 3 pixels. A 320 x 50 banner is 960 x 150, so
  // centred it starts at (1080 - 960) / 2 = 60, at the right at 120, at the bottom at 1920 - 150 =
  // 1770, and in the middle at 885.
  const Case cases[] = {
      {AdSize::banner(), AdPosition::top, {60, 0, 960, 150}},
      {AdSize::banner(), AdPosition::bottom, {60, 1770, 960, 150}},
      {AdSize::banner(), AdPosition::topLeft, {0, 0, 960, 150}},
      {AdSize::banner(), AdPosition::topRight, {120, 0, 960, 150}},
      {AdSize::banner(), AdPosition::bottomLeft, {0, 1770, 960, 150}},
      {AdSize::banner(), AdPosition::bottomRight, {120, 1770, 960, 150}},
      {AdSize::banner(), AdPosition::center, {60, 885, 960, 150}},
      {AdSize::mediumRectangle(), AdPosition::center, {90, 585, 900, 750}},
      {AdSize::mediumRectangle(), AdPosition::bottomRight, {180, 1170, 900, 750}},
      {adaptive, AdPosition::bottom, {0, 1752, 1080, 168}},
  };
  for (const Case& c : cases) {
    // Placement depends on size, anchor and screen alone, so neither initialisation nor a load is
    // needed.
    auto v = w.sdk->createBannerView(testAdUnitId(Format::banner), c.size, c.at);
    EXPECT_EQ(w.sdk->rectOf(*v), c.rect) << c.size.width << "x" << c.size.height << " at " << int(c.at);
    v->destroy();
  }
  // A landscape screen: the adaptive banner follows its width.
  w.sdk->setScreen({1920, 1080, 3});
  // The screen is now 640 x 360 units. The proportion above would give 100, so here the limit set
  // by the height decides: 0.15 * 360 = 54.
  EXPECT_EQ(w.sdk->anchoredAdaptiveBannerSize(AdSize::kFullWidth).height, 54) << "at most 15% of 360 units";
}

TEST(AdsBanners, AViewLoadsShowsHidesAndReportsItsSevenEvents) {
  AdsSettings s = exactSettings();
  // The shared settings switch refreshing off; this test needs it for its third ad.
  s.banner.refresh = 30;
  AdsWorld w(s);
  w.initialise();
  auto v = w.sdk->createBannerView(testAdUnitId(Format::banner), AdSize::banner(), AdPosition::bottom);
  EXPECT_EQ(v->format(), Format::banner);
  EXPECT_TRUE(v->visible());
  EXPECT_FALSE(v->loaded());
  std::vector<std::string> events;
  std::vector<double> loadedAt;
  v->onLoaded = [&] { events.push_back("loaded"), loadedAt.push_back(w.now()); };
  v->onLoadFailed = [&](const AdError& e) { events.push_back("failed: " + e.text()); };
  v->onPaid = [&](const AdValue& val) { events.push_back("paid " + val.currency); };
  v->onImpression = [&] { events.push_back("impression"); };
  v->onClicked = [&] { events.push_back("clicked"); };
  v->onOpened = [&] { events.push_back("opened"); };
  v->onClosed = [&] { events.push_back("closed"); };
  w.sdk->addAppStateListener([&](AppState st) { events.push_back(appStateName(st)); });

  EXPECT_TRUE(w.sdk->banners().empty()) << "nothing is drawn before an ad has loaded";
  const double firstLoad = w.now();
  v->load({});
  w.wait(1.01);
  ASSERT_EQ(w.sdk->banners().size(), 1u);
  EXPECT_EQ(w.sdk->banners()[0].rect, w.sdk->rectOf(*v));
  EXPECT_TRUE(w.sdk->banners()[0].testAd);
  // Hidden, then loaded again: the new ad stays hidden and unseen until shown.
  v->hide();
  EXPECT_TRUE(w.sdk->banners().empty());
  v->load({});
  w.wait(1.01);
  // Loading and visibility are separate: the view holds its new ad while nothing is drawn.
  EXPECT_TRUE(v->loaded());
  EXPECT_TRUE(w.sdk->banners().empty());
  // A divider in the trace. The second "loaded" stands before it without an impression or payment,
  // and both follow only once the view is shown.
  events.push_back("-- show");
  v->show();
  w.frame();
  // A tap leaves the game for 2 s through the ad's page.
  EXPECT_EQ(w.sdk->press(540, 1800), Hit::banner);
  w.wait(2.05);
  // Refreshed 30 s after its last load, which answers a second later.
  w.wait(29.5);
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "impression", "paid USD", "loaded", "-- show", "impression",
                                              "paid USD", "clicked", "opened", "Background", "Foreground", "closed",
                                              "loaded", "impression", "paid USD"}));
  ASSERT_EQ(loadedAt.size(), 3u);
  EXPECT_NEAR(loadedAt[0] - firstLoad, 1, 0.02);
  // 30 s until the refresh plus 1 s of latency. The 2 s spent away are not added, unlike with a
  // rewarded video, whose clock stops meanwhile.
  EXPECT_NEAR(loadedAt[2] - loadedAt[1], 31, 0.02);

  // A failed load keeps the ad that is shown.
  events.clear();
  w.sdk->scriptLoad(testAdUnitId(Format::banner), {ForcedLoad::noFill, 0.5f});
  v->load({});
  w.wait(0.55);
  EXPECT_EQ(events, (std::vector<std::string>{"failed: No fill: the network had no ad for this request."}));
  EXPECT_EQ(w.sdk->banners().size(), 1u);
  // Destroyed: gone from the screen, counted, and its pending answers never come.
  events.clear();
  v->load({});
  // The load is still a second from its answer. The wait below runs past that moment to show that
  // destroying the view cancelled it.
  v->destroy();
  w.wait(2);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(w.sdk->banners().empty());
  EXPECT_EQ(w.sdk->handles(Format::banner).destroyed, 1);
  EXPECT_EQ(w.sdk->handles(Format::banner).live(), 0);
}

TEST(AdsBanners, TheMediumRectangleHasItsOwnFormatAndRates) {
  AdsSettings s = exactSettings();
  // Only this format becomes faster, while the plain banner keeps its 1 s. An answer within the
  // 0.3 s below can therefore come only from the rectangle's own settings.
  s.mediumRectangle.latency = 0.25f;
  AdsWorld w(s);
  w.initialise();
  // The ad unit is the one used for banners, so it is the size that decides the format.
  auto v = w.sdk->createBannerView(testAdUnitId(Format::banner), AdSize::mediumRectangle(), AdPosition::center);
  v->onLoaded = [&] { w.mark("loaded"); };
  v->load({});
  w.wait(0.3);
  EXPECT_EQ(v->format(), Format::mediumRectangle);
  EXPECT_EQ(w.trace.size(), 1u);
  EXPECT_EQ(w.sdk->handles(Format::mediumRectangle).live(), 1);
  EXPECT_EQ(w.sdk->handles(Format::banner).live(), 0);
}

// ---------------------------------------------------------------- the screen

TEST(AdsScreen, PressesGoToWhatIsOnTop) {
  AdsWorld w;
  w.initialise();
  auto v = w.sdk->createBannerView(testAdUnitId(Format::banner), AdSize::banner(), AdPosition::top);
  v->load({});
  w.wait(1.05);
  // The banner spans x 60 to 1020 and y 0 to 150. The three points lie inside it, one pixel below
  // it and to its left.
  EXPECT_EQ(w.sdk->hitTest(540, 75), Hit::banner);
  EXPECT_EQ(w.sdk->hitTest(540, 151), Hit::none);
  EXPECT_EQ(w.sdk->hitTest(30, 75), Hit::none) << "beside the banner";

  auto ad = w.loadOne<InterstitialAd>(testAdUnitId(Format::interstitial));
  ASSERT_TRUE(ad);
  ad->show();
  w.frame();
  const ScreenRect close = w.sdk->fullScreen()->closeButton;
  // 924 across and 36 down, 120 pixels square. It ends at 1044, which leaves the same 36 pixels,
  // or 12 units, to the right edge as above it.
  EXPECT_EQ(close, (ScreenRect{1080 - 52 * 3, 36, 120, 120}));
  EXPECT_EQ(w.sdk->hitTest(540, 75), Hit::fullScreen) << "the ad covers the banner";
  // The button's rectangle is known from the start, but until the 5 s are over a press there
  // counts as one on the ad.
  EXPECT_EQ(w.sdk->hitTest(close.x + 1, close.y + 1), Hit::fullScreen) << "no close button yet";
  w.wait(5.05);
  EXPECT_EQ(w.sdk->hitTest(close.x + 1, close.y + 1), Hit::closeButton);
  EXPECT_EQ(w.sdk->press(close.x + 1, close.y + 1), Hit::closeButton);
  w.frame();
  EXPECT_FALSE(w.sdk->fullScreen());
  // The banner stayed loaded beneath the ad and takes presses again without a new load.
  EXPECT_EQ(w.sdk->hitTest(540, 75), Hit::banner);
}

TEST(AdsScreen, AppStateListenersHearEachChangeAFrameLater) {
  AdsWorld w;
  std::vector<std::string> heard;
  // The id is the only way to take the listener off again below.
  const int id = w.sdk->addAppStateListener([&](AppState s) { heard.push_back(appStateName(s)); });
  w.sdk->setAppState(AppState::background);
  EXPECT_TRUE(heard.empty());
  // The state itself changes at once; only the news of it waits for the frame. Code that asks
  // appState() can thus be ahead of the listeners.
  EXPECT_EQ(w.sdk->appState(), AppState::background);
  w.sdk->setAppState(AppState::background);  // no change, nothing to hear
  w.frame();
  w.sdk->setAppState(AppState::foreground);
  w.frame();
  EXPECT_EQ(heard, (std::vector<std::string>{"Background", "Foreground"}));
  w.sdk->removeAppStateListener(id);
  w.sdk->setAppState(AppState::background);
  w.frame();
  // The third change happens after the removal, so the count stays at two.
  EXPECT_EQ(heard.size(), 2u);
}
