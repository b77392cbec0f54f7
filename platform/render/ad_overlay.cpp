/*
 * Draws the simulated ads, their consent form, the save warning and toasts over the game with
 * ImGui, and takes presses meant for the ads before the game sees them. The ads work in a screen
 * that starts at the corner of the safe area and is measured in window points; boxOf derives it
 * from the canvas, and both draw and press hand it to the service before asking where things are.
 * Form buttons are laid out by formButtons for drawing and pressing alike, so the two agree. State
 * kept between calls is the toast on show, the window's focus and whether the last press was
 * taken.
 */
#include "platform/render/ad_overlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/services/device.h"
#include "platform/services/save_warning.h"
#include "platform/ui/screen.h"

namespace sf {

namespace {

// Sets the size of a unit: where the canvas width covers 720 window points, one unit is 720 / 360
// = 2 points.
constexpr float kUnitsWide = 360.f;  // density-independent units across the phone

// The phone's screen in window points.
struct ScreenBox {
  float left, top, width, height, unit;  // unit: window points per density-independent unit
  // Turns a position on the ad screen into window points. Only the origin moves, as both are
  // measured in the same points.
  ImVec2 at(float x, float y) const { return ImVec2(left + x, top + y); }
};

// The whole window less the phone's safe area, as a phone's SDK places its views; an ad keeps
// the size the reference canvas gives it, so its widgets and the ads keep their proportions.
ScreenBox boxOf(const Canvas& c) {
  // At least one point, so that a window smaller than its safe insets gives no empty or negative
  // screen.
  const float width = std::max(c.windowWidth - c.safeLeft - c.safeRight, 1.f);
  const float height = std::max(c.windowHeight - c.safeTop - c.safeBottom, 1.f);
  return {c.safeLeft, c.safeTop, width, height, Canvas::kWidth * c.scale() / kUnitsWide};
}

ImVec2 toIm(Vec2 v) { return ImVec2(v.x, v.y); }

using FontFor = std::function<ImFont*(float)>;

// Measures with the same font and size it draws with, otherwise the text would sit off centre.
// Empty text and sizes below one pixel draw nothing.
void centred(ImDrawList& dl, const FontFor& fonts, const std::string& text, float size, ImVec2 centre, ImU32 col) {
  if (text.empty() || size < 1.f) return;
  ImFont* font = fonts(size);
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.f, text.c_str());
  dl.AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), col, text.c_str());
}

// The banner's rectangle comes in ad screen coordinates and passes through the box; the sizes of
// the mark and texts come from the unit.
void drawBanner(ImDrawList& dl, const FontFor& font, const ScreenBox& b, const ads::BannerOnScreen& v) {
  const ImVec2 min = b.at(v.rect.x, v.rect.y), max = b.at(v.rect.x + v.rect.width, v.rect.y + v.rect.height);
  const bool rectangle = v.format == ads::Format::mediumRectangle;
  dl.AddRectFilled(min, max, rectangle ? kRectangleAdColour : kBannerAdColour);
  dl.AddRect(min, max, IM_COL32(60, 60, 60, 255), 0.f, 0, std::max(1.f, b.unit));
  // The mark every ad carries, in its corner.
  const float badge = 14.f * b.unit;
  dl.AddRectFilled(min, ImVec2(min.x + badge * 1.6f, min.y + badge), IM_COL32(40, 40, 40, 230));
  centred(dl, font, "Ad", badge * 0.8f, ImVec2(min.x + badge * 0.8f, min.y + badge * 0.5f),
          IM_COL32(255, 255, 255, 255));
  // In a low banner the text shrinks to 45% of the height; from about 36 units of height it stays
  // at 16.
  const float size = std::min(16.f * b.unit, (max.y - min.y) * 0.45f);
  const ImVec2 mid((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  centred(dl, font, v.testAd ? "Test ad" : (rectangle ? "Your ad here: 300 x 250" : "Your ad here"), size, mid,
          IM_COL32(30, 30, 30, 255));
  // The id needs room below the main line. At 50 units high, 3.5 x 16 = 56 does not fit and it is
  // left out; at 60 it is drawn. The rectangle format shows it regardless.
  if (rectangle || max.y - min.y > 3.5f * size)
    centred(dl, font, v.adUnitId, size * 0.7f, ImVec2(mid.x, mid.y + size * 1.1f), IM_COL32(60, 60, 60, 255));
}

const char* formatTitle(ads::Format f) {
  switch (f) {
    case ads::Format::rewarded: return "Rewarded video";
    case ads::Format::appOpen: return "Welcome back";
    default: return "Advertisement";
  }
}

// The backdrop uses plain window coordinates to reach under the safe insets; everything after it
// is placed inside the box.
void drawFullScreen(ImDrawList& dl, const FontFor& font, const Canvas& c, const ScreenBox& b,
                    const ads::FullScreenView& v) {
  // It covers the whole window, as it covers a phone.
  dl.AddRectFilled(ImVec2(0, 0), ImVec2(c.windowWidth, c.windowHeight), IM_COL32(10, 8, 24, 255));
  dl.AddRectFilled(b.at(0, 0), b.at(b.width, b.height), kFullScreenAdColour);
  const float u = b.unit;
  centred(dl, font, formatTitle(v.format), 28.f * u, b.at(b.width * 0.5f, b.height * 0.38f),
          IM_COL32(255, 255, 255, 255));
  centred(dl, font, v.testAd ? "Test ad" : "Tap to visit the advertiser", 15.f * u,
          b.at(b.width * 0.5f, b.height * 0.46f), IM_COL32(220, 215, 240, 255));
  centred(dl, font, v.adUnitId, 11.f * u, b.at(b.width * 0.5f, b.height * 0.51f), IM_COL32(170, 160, 200, 255));

  if (v.rewarded) {
    // The countdown to the reward along the bottom.
    const float barY = b.height - 70.f * u, barH = 10.f * u, pad = 24.f * u;
    const float total = float(v.watched + v.rewardIn);
    // The share of the watching time already done: 10 s watched with 20 s to go fills a third of
    // the bar. With no time at all the bar is full, which also avoids dividing by zero.
    const float done = total > 0 ? std::clamp(float(v.watched) / total, 0.f, 1.f) : 1.f;
    dl.AddRectFilled(b.at(pad, barY), b.at(b.width - pad, barY + barH), IM_COL32(255, 255, 255, 60), barH * 0.5f);
    dl.AddRectFilled(b.at(pad, barY), b.at(pad + (b.width - 2 * pad) * done, barY + barH), IM_COL32(255, 200, 60, 255),
                     barH * 0.5f);
    // Rounds up, so 4.2 s left reads 5 and the count does not show 0 while time remains. The tiny
    // amount taken off keeps a 5 with a rounding error from reading 6.
    const std::string said = v.rewardEarned ? "Reward earned"
                                            : fmt::format("Reward in {} s", int(std::ceil(v.rewardIn - 1e-6)));
    centred(dl, font, said, 16.f * u, b.at(b.width * 0.5f, barY - 18.f * u), IM_COL32(255, 255, 255, 255));
  }

  const ads::ScreenRect& r = v.closeButton;
  // The circle fits in the shorter side of the button's rectangle. Presses are tested elsewhere,
  // against the service's own hit test.
  const ImVec2 centre = b.at(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  const float radius = std::min(r.width, r.height) * 0.5f;
  if (v.closeAvailable) {
    dl.AddCircleFilled(centre, radius, kCloseButtonColour);
    const float arm = radius * 0.45f, line = std::max(1.5f, radius * 0.16f);
    const ImU32 ink = IM_COL32(30, 30, 30, 255);
    dl.AddLine(ImVec2(centre.x - arm, centre.y - arm), ImVec2(centre.x + arm, centre.y + arm), ink, line);
    dl.AddLine(ImVec2(centre.x - arm, centre.y + arm), ImVec2(centre.x + arm, centre.y - arm), ink, line);
  } else {
    // Not pressable yet: a ring with the seconds left.
    dl.AddCircle(centre, radius, IM_COL32(255, 255, 255, 160), 0, std::max(1.f, radius * 0.1f));
    // The text is as tall as the radius, half the ring's height, and rounds up like the reward
    // countdown.
    centred(dl, font, std::to_string(int(std::ceil(v.closeIn - 1e-6))), radius, centre,
            IM_COL32(255, 255, 255, 200));
  }
}

// The form's panel on the screen, in window points.
struct FormLayout {
  ImVec2 min, max;
  float unit;
};

// The panel is 420 units high and centred, 16 units in from the sides. On a lower screen it
// shrinks to keep 16 units free above and below: 400 units of screen give a panel of 368.
FormLayout formLayout(const ScreenBox& b) {
  const float u = b.unit;
  const float h = std::min(420.f * u, b.height - 32.f * u);
  const float top = (b.height - h) * 0.5f;
  return {b.at(16.f * u, top), b.at(b.width - 16.f * u, top + h), u};
}

}  // namespace

// The size and unit that the ads service lays its views out with. The origin is not passed on, so
// positions from the service need adScreenToWindow.
ads::ScreenMetrics adScreenOf(const Canvas& c) {
  const ScreenBox b = boxOf(c);
  return {b.width, b.height, b.unit};
}

Vec2 adScreenToWindow(const Canvas& c, Vec2 screen) {
  const ScreenBox b = boxOf(c);
  return {b.left + screen.x, b.top + screen.y};
}

// The inverse of adScreenToWindow. A point in the safe insets comes out negative or beyond the
// screen's size, which press checks for.
Vec2 windowToAdScreen(const Canvas& c, Vec2 window) {
  const ScreenBox b = boxOf(c);
  return {window.x - b.left, window.y - b.top};
}

AdOverlay::AdOverlay(Engine& engine, std::function<ImFont*(float)> fontFor)
    : engine_(engine), fontFor_(std::move(fontFor)) {
  // Toasts shown before the overlay existed count as seen, so an old one does not pop up on the
  // first frame. Any other kind of Toast service gives null here and is not followed.
  if (const auto* t = dynamic_cast<const HeadlessToast*>(engine_.service<Toast>())) toastsSeen_ = t->count();
}

// Falls back to ImGui's current font when no font function was given or it returns null, so
// callers can use the result unchecked.
ImFont* AdOverlay::font(float pixels) const {
  ImFont* f = fontFor_ ? fontFor_(pixels) : nullptr;
  return f ? f : ImGui::GetFont();
}

// Looked up at each use and null when no such service is installed; callers check for that.
ads::SimulatedAds* AdOverlay::sdk() const { return engine_.service<ads::SimulatedAds>(); }

// Unscaled time, so a toast runs out even while the game's time is slowed or paused.
double AdOverlay::now() const { return engine_.time().unscaledTime; }

// Corners are in window points, unlike the rectangles the ads service gives. Empty when no form is
// open.
std::vector<AdOverlay::FormButton> AdOverlay::formButtons(const Canvas& c) const {
  std::vector<FormButton> out;
  const ads::SimulatedAds* s = sdk();
  const ads::FormView* form = s ? s->form() : nullptr;
  if (!form) return out;
  const FormLayout l = formLayout(boxOf(c));
  const float u = l.unit, h = 44.f * u, gap = 10.f * u;
  // Stacks the buttons up from the panel's lower edge. For two, the first starts 18 + 2 x 54 - 10
  // = 116 units above the edge, and the last ends 18 above it.
  float y = l.max.y - 18.f * u - float(form->buttons.size()) * (h + gap) + gap;
  for (const ads::FormView::Button& b : form->buttons) {
    out.push_back({b.answer, b.label, Vec2(l.min.x + 18.f * u, y), Vec2(l.max.x - 18.f * u, y + h)});
    y += h + gap;
  }
  return out;
}

// The close button's corners in window points, or nothing while no full screen ad shows or its
// countdown still runs.
std::optional<std::pair<Vec2, Vec2>> AdOverlay::closeButton(const Canvas& c) const {
  const ads::SimulatedAds* s = sdk();
  const std::optional<ads::FullScreenView> v = s ? s->fullScreen() : std::nullopt;
  if (!v || !v->closeAvailable) return std::nullopt;
  const ads::ScreenRect& r = v->closeButton;
  const Vec2 at = adScreenToWindow(c, {r.x, r.y});
  return std::pair{at, at + Vec2(r.width, r.height)};
}

// Returns true when the press belongs to the overlay and the game should not get it. The checks
// run from the topmost layer down: the advertiser's page, the form, then ads.
bool AdOverlay::press(const Canvas& c, Vec2 window, int button) {
  taken_ = false;
  ads::SimulatedAds* s = sdk();
  if (!s) return false;
  // The window may have changed size since the last draw, and the hit test below has to use the
  // present layout.
  s->setScreen(adScreenOf(c));
  const ads::ScreenMetrics m = s->screen();
  const Vec2 p = windowToAdScreen(c, window);
  const bool onScreen = p.x >= 0 && p.y >= 0 && p.x < m.width && p.y < m.height;
  // On the advertiser's page after a tap on an ad, the game is not on the screen.
  if (focused_ && s->appState() == ads::AppState::background) return taken_ = true;
  if (s->form()) {
    // A modal: it takes every press, and its buttons answer it.
    if (button == 0)
      for (const FormButton& b : formButtons(c))
        if (window.x >= b.min.x && window.x <= b.max.x && window.y >= b.min.y && window.y <= b.max.y) {
          s->answerForm(b.answer);
          // One press gives one answer; answering may already have closed the form.
          break;
        }
    return taken_ = true;
  }
  const ads::Hit hit = onScreen ? s->hitTest(p.x, p.y) : ads::Hit::none;
  // A full screen ad takes presses that miss its widgets, even those in the safe insets, so they
  // do not reach the game underneath.
  const bool covered = s->fullScreen().has_value() || s->coversGame();
  if (hit == ads::Hit::none && !covered) return false;
  // Other mouse buttons are swallowed over an ad but do not act on it.
  if (button == 0 && hit != ads::Hit::none) s->press(p.x, p.y);
  return taken_ = true;
}

// Tells whether the press now ending was taken by the overlay, and forgets it, so a second call
// returns false.
bool AdOverlay::release() { return std::exchange(taken_, false); }

// Remembers the window's own focus apart from the service's app state; press and draw compare the
// two to recognise the advertiser's page.
void AdOverlay::focus(bool foreground) {
  focused_ = foreground;
  if (ads::SimulatedAds* s = sdk())
    s->setAppState(foreground ? ads::AppState::foreground : ads::AppState::background);
}

void AdOverlay::followToasts() {
  const auto* t = dynamic_cast<const HeadlessToast*>(engine_.service<Toast>());
  if (!t) return;
  // Compares counts and not texts, so the same text shown twice restarts the time. If several came
  // since the last frame, only the newest is shown.
  if (t->count() != toastsSeen_) {
    toastsSeen_ = t->count();
    if (!t->shown().empty()) {
      toast_ = t->shown().back();
      toastAt_ = now();
    }
  }
  if (!toast_.empty() && now() >= toastAt_ + kToastSeconds) toast_.clear();
}

void AdOverlay::draw(const Canvas& c) {
  followToasts();
  const FontFor fonts = [this](float pixels) { return font(pixels); };
  ads::SimulatedAds* s = sdk();
  ImDrawList& dl = *ImGui::GetForegroundDrawList();
  const ScreenBox b = boxOf(c);
  const float u = b.unit;
  // Low on the screen, above whatever holds its bottom edge (a banner, the tutorial's line): the
  // toast, and above it the line that says saves are failing. That line goes under the ads and
  // forms, so that it never hides one of their buttons; a toast goes over them.
  const float textSize = 15.f * u, pad = 12.f * u;
  // The layout's lower edge turned into window points, where y grows downwards. Each call of place
  // then moves this up.
  float bottom = c.toWindow({0.f, screenLayout(engine_).inner.min.y}).y - 24.f * u;
  struct Place {
    ImVec2 min, max;
  };
  // Reserves room for a text above what was placed before and returns its box. The wrap width has
  // to match the one in drawPill, or the lines would not fit the box measured here.
  auto place = [&](const std::string& text) {
    const ImVec2 extent = font(textSize)->CalcTextSizeA(textSize, FLT_MAX, b.width - 4 * pad, text.c_str());
    const ImVec2 centre(b.left + b.width * 0.5f, bottom - extent.y * 0.5f - pad * 0.6f);
    const Place p{ImVec2(centre.x - extent.x * 0.5f - pad, centre.y - extent.y * 0.5f - pad * 0.6f),
                  ImVec2(centre.x + extent.x * 0.5f + pad, centre.y + extent.y * 0.5f + pad * 0.6f)};
    bottom = p.min.y - 8.f * u;
    return p;
  };
  auto drawPill = [&](const std::string& text, const Place& p, float alpha, ImU32 back) {
    // Replaces the colour's own alpha with 235 scaled by the fade. Taking the padding off the
    // height leaves the text's height as the corner radius.
    dl.AddRectFilled(p.min, p.max, (back & ~IM_COL32_A_MASK) | (ImU32(235 * alpha) << IM_COL32_A_SHIFT),
                     p.max.y - p.min.y - pad * 1.2f);
    dl.AddText(font(textSize), textSize, ImVec2(p.min.x + pad, p.min.y + pad * 0.6f),
               IM_COL32(255, 255, 255, int(255 * alpha)), text.c_str(), nullptr, b.width - 4 * pad);
  };
  // Placed first to get the lowest spot, though it is drawn last to lie over the ads.
  const Place toastPlace = toast_.empty() ? Place{} : place(toast_);
  if (const SaveWarning* w = engine_.service<SaveWarning>(); w && !w->text().empty())
    drawPill(w->text(), place(w->text()), 1.f, IM_COL32(170, 30, 30, 255));
  // Banners, then the full screen ad, then the form, each over the one before; press gives them
  // precedence in the matching order.
  if (s) {
    s->setScreen(adScreenOf(c));
    for (const ads::BannerOnScreen& v : s->banners()) drawBanner(dl, fonts, b, v);
    if (const std::optional<ads::FullScreenView> v = s->fullScreen()) drawFullScreen(dl, fonts, c, b, *v);
    if (const ads::FormView* form = s->form()) {
      dl.AddRectFilled(ImVec2(0, 0), ImVec2(c.windowWidth, c.windowHeight), IM_COL32(0, 0, 0, 150));
      const FormLayout l = formLayout(b);
      dl.AddRectFilled(l.min, l.max, IM_COL32(250, 250, 252, 255), 12.f * u);
      dl.AddText(font(22.f * u), 22.f * u, ImVec2(l.min.x + 18.f * u, l.min.y + 18.f * u),
                 IM_COL32(20, 20, 30, 255), form->title.c_str());
      dl.AddText(font(14.f * u), 14.f * u, ImVec2(l.min.x + 18.f * u, l.min.y + 56.f * u), IM_COL32(60, 60, 70, 255),
                 form->text.c_str(), nullptr, l.max.x - l.min.x - 36.f * u);
      // The same rectangles that press tests, computed from the same canvas.
      for (const FormButton& fb : formButtons(c)) {
        const bool yes = fb.answer == ads::FormAnswer::consent;
        dl.AddRectFilled(toIm(fb.min), toIm(fb.max), yes ? IM_COL32(40, 100, 220, 255) : IM_COL32(225, 228, 235, 255),
                         8.f * u);
        centred(dl, fonts, fb.label, 16.f * u, ImVec2((fb.min.x + fb.max.x) * 0.5f, (fb.min.y + fb.max.y) * 0.5f),
                yes ? IM_COL32(255, 255, 255, 255) : IM_COL32(30, 40, 70, 255));
      }
    }
    if (focused_ && s->appState() == ads::AppState::background) {
      // Tapped an ad: the user is on the advertiser's page for a moment.
      dl.AddRectFilled(ImVec2(0, 0), ImVec2(c.windowWidth, c.windowHeight), IM_COL32(0, 0, 0, 170));
      centred(dl, fonts, "On the advertiser's page...", 18.f * u, b.at(b.width * 0.5f, b.height * 0.5f),
              IM_COL32(255, 255, 255, 255));
    }
  }
  // Fades over the last 0.4 s: with 0.1 s left the alpha is 0.25. Before that the clamp holds it
  // at 1.
  if (!toast_.empty()) drawPill(toast_, toastPlace, float(std::clamp((toastAt_ + kToastSeconds - now()) / 0.4, 0.0, 1.0)),
                                IM_COL32(40, 40, 40, 255));
}

}  // namespace sf
