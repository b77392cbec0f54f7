/*
 * Drives the consent flow of the simulated ads SDK in an AdsWorld, stepping frames by hand and
 * checking status, form and callbacks at chosen moments. With exactSettings an information update
 * answers after 0.5 s and a form appears 0.25 s after that, so the waits end just past those
 * marks. Answering a form changes the SDK at once, but the callback comes on a following frame,
 * hence the single frames between an answer and the check of its result. Tests of the stored
 * answer hand the SDK a DataFolder over a temporary directory, declared first so that it outlives
 * the world using it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "platform/engine/log.h"
#include "platform/services/data_folder.h"

using namespace sf;
using namespace sf::ads;
using namespace sf::ads::test;

namespace {

// Owns a directory on disk from construction to destruction. A copy would delete the same path a
// second time, so keep it a local that is not copied.
struct TempDir {
  std::string path;
  TempDir() {
    // GoogleTest gives a null test info when no test is running, so a TempDir may be built only
    // inside a test body.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name plus process id keeps test processes running side by side apart. Two of these
    // alive in one test would share a path.
    path = (std::filesystem::temp_directory_path() /
            ("sf-ads-" + std::string(info->name()) + "-" + std::to_string(::getpid())))
               .string();
    // Clears what an interrupted run with the same name and id may have left, so each test starts
    // without a consent file.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file() const { return path + "/consent.json"; }
  // The temporary stream closes at the end of the statement, so the text is on disk before a world
  // reads it. Binary mode keeps the bytes as given.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  // A missing file reads as an empty string, so a comparison fails with a readable difference.
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// In these callbacks nullopt means success, so "not called yet" needs a value of its own. Results
// start as this error and must change once the callback runs.
std::optional<AdError> kNoAnswer = AdError{ErrorCode::internalError, "no answer yet"};

}  // namespace

TEST(AdsConsent, GatheringAsksOnceAndTheAnswerIsKeptInItsFile) {
  TempDir dir;
  DataFolder folder(dir.path);
  {
    // The inner block destroys this world before the second one starts, so the second can know the
    // answer only through the file.
    AdsWorld w(exactSettings(), 1, &folder);
    EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::undetermined);
    EXPECT_FALSE(w.sdk->canRequestAds());
    std::optional<AdError> result = kNoAnswer;
    w.sdk->gatherConsent([&](const std::optional<AdError>& e) { result = e; });
    // At 60 frames a second 0.51 s becomes 31 frames, one more than the 30 that make up the
    // update's 0.5 s.
    w.wait(0.51);  // the information update
    EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::required);
    EXPECT_EQ(w.sdk->privacyOptionsRequirement(), PrivacyOptions::required);
    EXPECT_FALSE(w.sdk->form()) << "the form takes its own time to load";
    w.wait(0.26);
    const FormView* form = w.sdk->form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->kind, FormKind::consent);
    EXPECT_EQ(form->title, "Your privacy");
    ASSERT_EQ(form->buttons.size(), 2u);
    EXPECT_EQ(form->buttons[0].label, "Consent");
    EXPECT_EQ(form->buttons[1].label, "Do not consent");
    w.wait(10);
    EXPECT_EQ(result, kNoAnswer) << "the form waits for its answer";
    EXPECT_FALSE(w.sdk->answerForm(FormAnswer::close)) << "the consent form has no close";
    EXPECT_TRUE(w.sdk->answerForm(FormAnswer::doNotConsent));
    // The form is gone as soon as it is answered, while the callback still waits for the next
    // frame.
    EXPECT_FALSE(w.sdk->form());
    EXPECT_EQ(result, kNoAnswer);
    w.frame();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::obtained) << "any answer obtains a status";
    EXPECT_EQ(w.sdk->consentChoice(), ConsentChoice::doNotConsent);
    EXPECT_TRUE(w.sdk->canRequestAds());
    EXPECT_EQ(w.sdk->whats(),
              (std::vector<std::string>{"gatherConsent", "requestConsentInfoUpdate", "loadAndShowConsentFormIfRequired"}));
  }
  // Compares exact text: keys in alphabetical order, one space of indent, a final newline, and the
  // obtained status stored as the number 3.
  EXPECT_EQ(dir.read(), "{\n \"choice\": \"doNotConsent\",\n \"status\": 3\n}\n");
  // The next start knows the answer before any update, and no form comes.
  AdsWorld w(exactSettings(), 1, &folder);
  EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::obtained);
  std::optional<AdError> result = kNoAnswer;
  w.sdk->gatherConsent([&](const std::optional<AdError>& e) { result = e; });
  // Longer than update and form together (0.75 s), so a form that wrongly came would be up by now.
  w.wait(1);
  EXPECT_FALSE(w.sdk->form());
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(w.sdk->consentChoice(), ConsentChoice::doNotConsent);
  // Reset forgets it, file and all.
  w.sdk->resetConsent();
  EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::undetermined);
  EXPECT_FALSE(std::filesystem::exists(dir.file()));
}

TEST(AdsConsent, ADamagedFileIsSetAsideAndTheUserIsAskedAgain) {
  // Each entry breaks one rule of the reader: cut-off JSON, a wrong top-level type, a status out
  // of range or of the wrong type, an unknown choice, an unknown key, no status at all, raw bytes.
  // The last needs its explicit length, as a C string would end at the leading zero byte.
  const std::string damaged[] = {
      "{\"status\": 3",
      "[3]",
      "{\"status\": 7}",
      "{\"status\": \"3\"}",
      "{\"status\": 3, \"choice\": \"maybe\"}",
      "{\"status\": 3, \"extra\": 1}",
      "{}",
      std::string("\0\1\2", 3),
  };
  for (const std::string& text : damaged) {
    TempDir dir;
    dir.write(text);
    DataFolder folder(dir.path);
    // Capturing starts before the world exists, so an error logged while the SDK is being built is
    // caught too.
    LogCapture log;
    AdsWorld w(exactSettings(), 1, &folder);
    EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::undetermined) << text;
    ASSERT_EQ(log.errors().size(), 1u) << text;
    EXPECT_NE(log.errors()[0].find("Damaged consent file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file() + ".damaged")) << "the player's file is kept for a look";
    EXPECT_FALSE(std::filesystem::exists(dir.file()));
    // Asked again, the new answer is written.
    w.sdk->gatherConsent(nullptr);
    // Covers the 0.5 s update and the 0.25 s form load, so the form is ready to answer.
    w.wait(0.8);
    ASSERT_TRUE(w.sdk->answerForm(FormAnswer::consent)) << text;
    // No frame runs between the answer and this read: the file is written inside answerForm.
    EXPECT_NE(dir.read().find("\"status\": 3"), std::string::npos);
  }
}

TEST(AdsConsent, TheRegionDecidesWhetherConsentAndThePrivacyFormApply) {
  struct Case {
    Region region;
    ConsentStatus afterUpdate;
    PrivacyOptions privacy;
    bool formShown;
    const char* privacyError;  // "" when the privacy form shows
  };
  const Case cases[] = {
      {Region::eea, ConsentStatus::required, PrivacyOptions::required, true, ""},
      {Region::other, ConsentStatus::notRequired, PrivacyOptions::notRequired, false,
       "Privacy options are not required in this region."},
  };
  for (const Case& c : cases) {
    AdsSettings s = exactSettings();
    s.region = c.region;
    AdsWorld w(s);
    // Before any update the privacy form does not know whether it applies.
    std::vector<std::string> errors;
    // Success is noted as "none", so the list checks how often callbacks came as well as what they
    // said.
    auto note = [&](const std::optional<AdError>& e) { errors.push_back(e ? e->text() : "none"); };
    w.sdk->showPrivacyOptionsForm(note);
    w.sdk->loadAndShowConsentFormIfRequired(note);
    w.frame();
    EXPECT_EQ(errors, (std::vector<std::string>{"The consent information has not been updated.",
                                                "The consent information has not been updated."}));
    errors.clear();
    w.sdk->requestConsentInfoUpdate(note);
    w.wait(0.51);
    EXPECT_EQ(w.sdk->consentStatus(), c.afterUpdate);
    EXPECT_EQ(w.sdk->privacyOptionsRequirement(), c.privacy);
    w.sdk->loadAndShowConsentFormIfRequired(note);
    w.wait(0.3);
    EXPECT_EQ(w.sdk->form() != nullptr, c.formShown);
    if (c.formShown) w.sdk->answerForm(FormAnswer::consent);
    w.frame();
    // One "none" is from the update, the other from the form call. Where no form is needed that
    // call still succeeds, without showing anything.
    EXPECT_EQ(errors, (std::vector<std::string>{"none", "none"}));
    EXPECT_TRUE(w.sdk->canRequestAds());

    errors.clear();
    w.sdk->showPrivacyOptionsForm(note);
    w.wait(0.3);
    if (*c.privacyError) {
      EXPECT_FALSE(w.sdk->form());
      EXPECT_EQ(errors, (std::vector<std::string>{c.privacyError}));
      EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::notRequired);
      continue;
    }
    ASSERT_TRUE(w.sdk->form());
    EXPECT_EQ(w.sdk->form()->kind, FormKind::privacyOptions);
    EXPECT_EQ(w.sdk->form()->buttons.back().label, "Close");
    // The stored choice was consent until here, so the check below proves that the privacy form
    // replaced it.
    EXPECT_TRUE(w.sdk->answerForm(FormAnswer::doNotConsent));
    w.frame();
    EXPECT_EQ(errors, (std::vector<std::string>{"none"}));
    EXPECT_EQ(w.sdk->consentChoice(), ConsentChoice::doNotConsent);
    // Closing keeps the answer.
    w.sdk->showPrivacyOptionsForm(note);
    w.wait(0.3);
    EXPECT_TRUE(w.sdk->answerForm(FormAnswer::close));
    w.frame();
    EXPECT_EQ(w.sdk->consentChoice(), ConsentChoice::doNotConsent);
    EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::obtained);
  }
}

TEST(AdsConsent, AnUpdateTakesItsTimeAndCanFail) {
  AdsSettings s = exactSettings();
  s.consentLatency = 2;
  s.consentUpdateFails = true;
  AdsWorld w(s);
  std::optional<AdError> result = kNoAnswer;
  w.sdk->gatherConsent([&](const std::optional<AdError>& e) { result = e; });
  // 1.95 s is 117 frames, just short of the 2 s latency; the next wait adds four frames and
  // crosses it.
  w.wait(1.95);
  EXPECT_EQ(result, kNoAnswer);
  w.wait(0.06);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, ErrorCode::consentUpdateFailed);
  EXPECT_EQ(result->text(), "Consent information update failed: the consent server could not be reached.");
  EXPECT_EQ(w.sdk->consentStatus(), ConsentStatus::undetermined) << "a failed update changes nothing";
  EXPECT_FALSE(w.sdk->form());
  // gatherConsent records its inner steps as calls too, so a zero count shows that it stopped
  // after the update.
  EXPECT_EQ(w.sdk->count("loadAndShowConsentFormIfRequired"), 0) << "no form after a failed update";
}

TEST(AdsConsent, OneModalAtATime) {
  AdsSettings s = exactSettings();
  s.formFails = true;
  AdsWorld w(s);
  std::vector<std::string> results;
  auto note = [&](const std::optional<AdError>& e) { results.push_back(e ? e->text() : "none"); };
  w.sdk->requestConsentInfoUpdate(nullptr);
  w.wait(0.51);
  w.sdk->loadAndShowConsentFormIfRequired(note);
  w.wait(0.3);
  EXPECT_EQ(results, (std::vector<std::string>{"The consent form could not be loaded."}));
  EXPECT_FALSE(w.sdk->form());

  // settings() gives access to the live settings, so the next form request already sees the
  // change.
  w.sdk->settings().formFails = false;
  results.clear();
  w.sdk->loadAndShowConsentFormIfRequired(note);
  // The first request holds the modal slot while its form is still loading, so this one and the
  // privacy form are refused. Its own callback stays silent until the form is answered, which
  // leaves two results.
  w.sdk->loadAndShowConsentFormIfRequired(note);
  w.sdk->showPrivacyOptionsForm(note);
  w.wait(0.3);
  EXPECT_EQ(results, (std::vector<std::string>{"A consent form is already on screen.", "A consent form is already on screen."}));
  ASSERT_TRUE(w.sdk->form());
  EXPECT_EQ(w.sdk->hitTest(10, 10), Hit::form) << "the modal takes every press";
  // A press that hits no button is swallowed and leaves the form up.
  EXPECT_EQ(w.sdk->press(10, 10), Hit::form);
  EXPECT_TRUE(w.sdk->form());
  // A full-screen ad cannot open over the form.
  w.initialise();
  // Loading goes on beneath the form; showing the ad is what gets refused.
  auto ad = w.loadOne<InterstitialAd>(testAdUnitId(Format::interstitial));
  ASSERT_TRUE(ad);
  std::string failure;
  ad->onFailedToOpen = [&](const AdError& e) { failure = e.text(); };
  ad->show();
  w.frame();
  EXPECT_EQ(failure, "A consent form is on screen.");
  EXPECT_FALSE(w.engine.paused()) << "the game runs on under a consent form";
}
