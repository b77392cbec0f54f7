#pragma once
// What the play scene's game manager asks of the ads manager: the gameplay banner at scene
// start and an interstitial at the end of each countdown. The ads manager (ads/) implements it
// and hands over its Instance accessor, since state/ may not include ads/.
namespace sf {

class PlayAds {
 public:
  virtual void GamePlayBannerAdRequest() = 0;
  virtual void ShowInterstitial() = 0;

  // The ads manager as its Instance accessor finds it; null when there is none (the accessor
  // has logged so) or the program has no ads manager at all. Callers take null as "no ads".
  static PlayAds* Instance() { return finder_ ? finder_() : nullptr; }
  static void setFinder(PlayAds* (*finder)()) { finder_ = finder; }

 protected:
  ~PlayAds() = default;

 private:
  static inline PlayAds* (*finder_)() = nullptr;
};

}  // namespace sf
