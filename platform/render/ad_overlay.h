#pragma once
// What the simulated ads SDK puts on the phone's screen, drawn over the game after the HUD:
// banner views and the medium rectangle at their anchors, the full-screen ad with its close
// button (and a rewarded video's countdown to its reward), the consent and privacy options
// forms, and toasts. Presses come here first: whatever an ad or a form covers reaches nothing
// behind it. The phone's screen is the widget canvas as the window shows it, in window points.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads/simulated.h"
#include "platform/render/canvas.h"

struct ImFont;

namespace sf {

class Engine;

// Colours of the ads on screen (ImGui's ABGR).
inline constexpr unsigned kBannerAdColour = 0xFF46D6FA;      // rgb(250, 214, 70)
inline constexpr unsigned kRectangleAdColour = 0xFF78C878;   // rgb(120, 200, 120)
inline constexpr unsigned kFullScreenAdColour = 0xFF601828;  // rgb(40, 24, 96)
inline constexpr unsigned kCloseButtonColour = 0xFFF5F5F5;   // rgb(245, 245, 245)

// The phone's screen for the simulated SDK: the canvas in window points (a 360-unit-wide
// phone at the canvas's scale).
ads::ScreenMetrics adScreenOf(const Canvas& c);
// A point of that screen in window points, and back.
Vec2 adScreenToWindow(const Canvas& c, Vec2 screen);
Vec2 windowToAdScreen(const Canvas& c, Vec2 window);

class AdOverlay {
 public:
  static constexpr double kToastSeconds = 2.0;  // a short toast, fading out over its last 0.4 s

  // `fontFor` gives the face to draw text of a size in (the window's own, so it stays sharp);
  // without it, ImGui's current one. Toasts shown before the overlay exists stay unseen.
  explicit AdOverlay(Engine& engine, std::function<ImFont*(float pixels)> fontFor = {});

  // A press of any pointer button at a window point: true when an ad or a form took it.
  bool press(const Canvas& c, Vec2 window, int button = 0);
  // The release of a press: true when its press was taken here.
  bool release();
  // The window lost the focus or was minimised (false), or came back (true).
  void focus(bool foreground);
  // Draws on ImGui's foreground list, between ImGui::NewFrame() and ImGui::Render().
  void draw(const Canvas& c);

  // The answer buttons of the form on screen, in window points (none without a form).
  struct FormButton {
    ads::FormAnswer answer;
    std::string label;
    Vec2 min, max;
  };
  std::vector<FormButton> formButtons(const Canvas& c) const;
  // The close button of a full-screen ad once it can be pressed (window points), if one shows.
  std::optional<std::pair<Vec2, Vec2>> closeButton(const Canvas& c) const;
  // The toast on screen, "" when none.
  const std::string& toast() const { return toast_; }

 private:
  ads::SimulatedAds* sdk() const;
  double now() const;
  void followToasts();
  ImFont* font(float pixels) const;

  Engine& engine_;
  bool taken_ = false;
  bool focused_ = true;
  int toastsSeen_ = 0;
  std::string toast_;
  double toastAt_ = 0;
  std::function<ImFont*(float)> fontFor_;
};

}  // namespace sf
