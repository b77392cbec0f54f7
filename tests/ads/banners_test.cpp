// The banner and the medium rectangle: one view each, made by the first request and reloaded
// by the later ones; their events' lines; the rectangle's panel.
#include <gtest/gtest.h>

#include "ads/rectangular_script.h"
#include "fixture.h"

using namespace sf;
using namespace sf::test;

// Main menu first, then the game scene: one view, made with the main menu's kind, position and
// identifier, loaded twice. The game scene reached first makes it with its own.
TEST(BannerAds, OneViewServesTheMenuAndThePlay) {
  struct Case {
    bool menuFirst;
    std::string created;
  } cases[] = {{true, kMenuBanner + " -1x56 adaptive at 0"}, {false, kPlayBanner + " 320x50 at 1"}};
  for (const Case& c : cases) {
    AdsGame g;
    g.ready();
    if (c.menuFirst) {
      g.manager->MainMenuBannerAdRequest();
      g.wait(1.1);
    }
    g.manager->GamePlayBannerAdRequest();
    g.wait(1.1);
    EXPECT_EQ(g.sdk->details("createBannerView"), std::vector<std::string>{c.created});
    EXPECT_EQ(g.sdk->count("loadBanner"), c.menuFirst ? 2 : 1);
    EXPECT_EQ(g.log.count("Loading banner ad."), c.menuFirst ? 2 : 1);
    EXPECT_EQ(g.linesFrom("Creating banner view.").front(), "Creating banner view.");
    EXPECT_EQ(g.linesFrom("Creating banner view.")[1], "Banner view created.");
    EXPECT_EQ(g.sdk->banners().size(), 1u);
    const std::string loaded = g.linesFrom("Banner view loaded an ad with response : ").front();
    EXPECT_NE(loaded.find(c.menuFirst ? kMenuBanner : kPlayBanner), std::string::npos) << loaded;
    EXPECT_TRUE(g.logged("Banner view recorded an impression."));
  }
}

// A tap on the banner leaves the game for the advertiser's page and comes back; a failed load
// is one error line and the view stays.
TEST(BannerAds, EveryEventOfTheViewIsLogged) {
  AdsGame g;
  g.ready();
  g.manager->GamePlayBannerAdRequest();
  g.wait(1.1);
  ASSERT_EQ(g.sdk->banners().size(), 1u);
  EXPECT_EQ(adCounts(g.engine).bannerImpressions, 1);
  EXPECT_EQ(adCounts(g.engine).rectangleImpressions, 0);
  ASSERT_TRUE(g.sdk->tapBanner(g.sdk->banners().front().viewId));
  g.wait(g.sdk->settings().clickAway + 0.1);
  for (const char* line : {"Banner view was clicked.", "Banner view full screen content opened.",
                           "Banner view full screen content closed."})
    EXPECT_TRUE(g.logged(line)) << line;
  const std::string paid = g.linesFrom("Banner view paid ").front();
  EXPECT_EQ(paid.substr(paid.size() - 5), " USD.");
  g.sdk->settings().force = ads::ForcedLoad::networkError;
  g.manager->GamePlayBannerAdRequest();
  g.wait(1.1);
  EXPECT_TRUE(g.loggedError("Banner view failed to load an ad with error : Network error: the ad request timed out."));
  EXPECT_EQ(g.sdk->count("createBannerView"), 1);
  g.log.clear();
  g.manager->bannerAds.LogResponseInfo();
  ASSERT_EQ(g.log.texts().size(), 1u);
  EXPECT_NE(g.log.texts()[0].find(kPlayBanner), std::string::npos);
}

// A panel with the rectangle opened twice: the first opening makes and loads the view, closing
// hides it, the second loads a fresh ad into the same view and shows it again.
TEST(RectangleAds, APanelOpenedTwiceReloadsAndShowsItsOneView) {
  AdsGame g;
  SceneObject* panel = nullptr;
  g.start({}, [&](Scene& s) {
    panel = s.create("settingsPanel");
    panel->setActive(false);
    panel->add<RectangularScript>();
  });
  g.wait(3);
  panel->setActive(true);
  g.wait(1.1);
  EXPECT_EQ(g.sdk->details("createBannerView"), std::vector<std::string>{kRectangle + " 300x250 at 6"});
  ASSERT_EQ(g.sdk->banners().size(), 1u);
  EXPECT_EQ(g.sdk->banners().front().format, ads::Format::mediumRectangle);
  EXPECT_FALSE(g.logged("Banner view created.")) << "the rectangle does not say so";
  panel->setActive(false);
  EXPECT_TRUE(g.logged("Hiding banner view."));
  EXPECT_TRUE(g.sdk->banners().empty());
  g.log.clear();
  panel->setActive(true);
  EXPECT_EQ(g.log.texts(), (std::vector<std::string>{"Loading banner ad.", "Showing banner view."}));
  g.wait(1.1);
  EXPECT_EQ(g.sdk->count("createBannerView"), 1);
  EXPECT_EQ(g.sdk->count("loadBanner"), 2);
  EXPECT_EQ(g.sdk->banners().size(), 1u) << "the rectangle stayed hidden";
}

// In test mode both views use the banner test identifier, the rectangle still at its own size;
// operations on a view that does not exist do nothing and say nothing.
TEST(RectangleAds, TestModeUsesTheBannerTestIdentifierAndNoViewMeansNothing) {
  AdsGame g;
  g.ready([](MobileAdsManager& m) {
    m.bannerAds.testBannerAd = true;
    m.rectangleAds.testRectangleAds = true;
  });
  g.log.clear();
  for (auto op : {&BannerAds::ShowAd, &BannerAds::HideAd, &BannerAds::DestroyAd, &BannerAds::LogResponseInfo})
    (g.manager->bannerAds.*op)();
  for (auto op : {&RectangleAds::ShowAd, &RectangleAds::HideAd, &RectangleAds::DestroyAd, &RectangleAds::LogResponseInfo})
    (g.manager->rectangleAds.*op)();
  EXPECT_TRUE(g.log.texts().empty());
  g.manager->GamePlayBannerAdRequest();
  g.manager->LoadRectangle();
  const std::string test = ads::testAdUnitId(ads::Format::banner);
  EXPECT_EQ(g.sdk->details("createBannerView"), (std::vector<std::string>{test + " 320x50 at 1", test + " 300x250 at 6"}));
}

// An identifier the list does not have is an error line and no view.
TEST(BannerAds, AnIndexBeyondTheListMakesNoView) {
  AdsGame g;
  g.ready([](MobileAdsManager& m) { m.bannerAds.admobBannerIds = {kMenuBanner}; });
  g.manager->GamePlayBannerAdRequest();
  g.wait(1.1);
  EXPECT_EQ(g.log.errors(), std::vector<std::string>{"Banner view not created: no ad unit id at index 1 (the list has 1)"});
  EXPECT_FALSE(g.logged("Loading banner ad."));
  EXPECT_EQ(g.sdk->count("createBannerView"), 0);
  EXPECT_EQ(g.manager->bannerAds._bannerView, nullptr);
}

// Asked for before the SDK may be used, a banner waits and loads once it is initialised; a
// rectangle whose panel closed meanwhile never comes.
TEST(BannerAds, RequestsBeforeInitialisationWaitForIt) {
  AdsGame g(AdsGame::settings(ads::Region::eea));
  g.start();
  g.manager->GamePlayBannerAdRequest();
  g.manager->LoadRectangle();
  g.manager->HideRectangle();
  EXPECT_EQ(g.manager->deferredRequests(), 1u);
  EXPECT_TRUE(g.logged("The banner request waits for the ads SDK's initialisation."));
  g.wait(1);
  EXPECT_EQ(g.sdk->count("createBannerView"), 0) << "no request before consent";
  ASSERT_TRUE(g.sdk->answerForm(ads::FormAnswer::consent));
  g.wait(0.7);
  EXPECT_EQ(g.sdk->details("createBannerView"), std::vector<std::string>{kPlayBanner + " 320x50 at 1"});
  g.wait(1.1);
  EXPECT_EQ(g.sdk->banners().size(), 1u);
  EXPECT_TRUE(g.log.errors().empty()) << g.log.errors().front();
}
