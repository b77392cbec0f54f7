/*
 * Draws the game's widgets and popups with Dear ImGui, into the draw list of one window that
 * covers the canvas. A paint goes from back to front: world widgets sorted far to near, then the
 * screen's widgets from parent to child, then floating texts and flying pictures. Both widget
 * passes fill in a Place and hand it to drawWidget, which draws upright rectangles; world widgets
 * and turned screen widgets are put in position afterwards by moving the vertices just added.
 * paint() resets the counters and looks up the sprites before the passes that use them.
 */
#include "platform/render/widget_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/popups.h"
#include "platform/ui/screen.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widgets.h"

namespace sf {

// Where a widget is drawn: its rectangle in the drawing's coordinates (window points for the
// screen's widgets, the widget's own units for the world's), and how large a unit shows.
struct WidgetPainter::Place {
  ImVec2 min, max;
  float px = 1.f;         // window points per drawing unit
  float textScale = 1.f;  // a text's size in drawing units per unit of its fontSize
  float alpha = 1.f;
  bool screen = true;     // on the screen: buttons answer the mouse
};

namespace {

constexpr float kUnitsPerMetre = 100.f;  // of a world widget without a canvas

// The fade multiplies the colour's own alpha: 0.8 at a fade of 0.5 gives 0.4.
ImU32 colour(const Colour& c, float alpha) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.f, 1.f)));
}

Colour tinted(const Colour& a, const Colour& b) { return a * b; }

Colour lit(const Colour& c, float by) {
  return {std::clamp(c.r + by, 0.f, 1.f), std::clamp(c.g + by, 0.f, 1.f), std::clamp(c.b + by, 0.f, 1.f), c.a};
}

// Passes over disabled components, so a second, enabled one of the same type still counts. Whether
// the object itself is active is for the caller to check, as visit and paintWorld do.
template <class T>
const T* enabledOn(const SceneObject& o) {
  for (const T* c : o.getAll<T>())
    if (c->enabled()) return c;
  return nullptr;
}

bool isWidget(const SceneObject& o) {
  return enabledOn<Image>(o) || enabledOn<Text>(o) || enabledOn<Slider>(o) || enabledOn<Button>(o);
}

// In the world: under a world canvas, or a widget with no rectangle on the screen.
bool inWorld(const SceneObject& o) { return WorldCanvas::above(o) || !enabledOn<RectTransform>(o); }

ImVec2 mix(ImVec2 a, ImVec2 b, float t) { return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }
ImVec2 lower(ImVec2 a, ImVec2 b) { return ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)); }
ImVec2 upper(ImVec2 a, ImVec2 b) { return ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)); }

}  // namespace

// Drops the known style tags and keeps their contents. A '<' that starts none of them, or has no
// '>' after it, stays in the text as it is.
std::string plainText(const std::string& text) {
  static constexpr std::string_view kTags[] = {"b>", "/b>", "i>", "/i>", "color=", "/color>", "size=", "/size>"};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string::npos) {
        // Runs from after the '<' up to and including the '>', which is what lets "b>" match a
        // whole tag: "<b>" leaves "b>", while "<big>" leaves "big>" and is kept. The entries
        // ending in '=' match whatever value follows.
        const std::string_view rest(text.data() + i + 1, close - i);
        bool tag = false;
        for (auto t : kTags) tag = tag || rest.substr(0, t.size()) == t;
        if (tag) {
          // The loop's own step then moves past the '>'.
          i = close;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

// Takes the first font that is at least 97% of the wanted height, else the last one, so the result
// is the closest fit as long as the list runs from small to large. With 16, 32 and 64, a request
// for 32.5 takes 32 and one for 40 takes 64.
ImFont* WidgetPainter::fontFor(float pixels) const {
  if (fonts_.empty()) return ImGui::GetFont();
  for (ImFont* f : fonts_)
    if (f->FontSize >= pixels * 0.97f) return f;
  return fonts_.back();
}

namespace {

struct Ink {
  ImDrawList& dl;
  const WidgetPainter& painter;
  float px;  // window points per drawing unit

  // Draws s centred vertically in the rectangle. It tries a break into two lines first, then
  // shrinks whatever is still too wide. Sizes and places are in drawing units; px serves to judge
  // how large they come out in the window.
  void text(const std::string& s, float size, ImVec2 min, ImVec2 max, TextAlignment align, ImU32 col, ImU32 outline,
            bool rim, int maxLines = 1) {
    if (s.empty() || size * px < 1.f) return;
    // The font is picked by its height in window points, but measured and drawn at size, in
    // drawing units, so letters stay sharp when a unit is not a point.
    ImFont* font = painter.fontFor(size * px);
    auto width = [&](const std::string& line) { return font->CalcTextSizeA(size, FLT_MAX, 0.f, line.c_str()).x; };
    std::vector<std::string> lines{s};
    // The letters keep clear of the rectangle's sides (their rim included): half a letter's
    // height, at most a tenth of the width.
    const float margin = std::min(size * 0.5f, (max.x - min.x) * 0.1f);
    const float room = max.x - min.x - 2.f * margin;
    const float lineHeight = font->CalcTextSizeA(size, FLT_MAX, 0.f, "A").y;
    // Too long: two lines, broken at the space that evens them out most, where the rectangle
    // holds two.
    if (room > 0.f && width(s) > room && maxLines >= 2 && 2.f * lineHeight <= max.y - min.y) {
      std::string best;
      // Starting from the unbroken width means a break has to make the text narrower to be taken.
      // With letters of equal width, "Tap to start game" offers longest lines of 13, 10 and 12
      // letters, so it breaks after "to".
      float widest = width(s);
      for (size_t at = s.find(' '); at != std::string::npos; at = s.find(' ', at + 1)) {
        const float w = std::max(width(s.substr(0, at)), width(s.substr(at + 1)));
        if (w < widest) {
          widest = w;
          best = s.substr(0, at);
        }
      }
      // The space at the break is dropped. Without a usable break best stays empty and the text
      // remains one line, left to the shrinking below.
      if (!best.empty()) lines = {best, s.substr(best.size() + 1)};
    }
    float longest = 0.f;
    for (const std::string& l : lines) longest = std::max(longest, width(l));
    // A line longer than what is left is drawn smaller, never out of it (a long hint on a
    // narrow phone).
    if (room > 0.f && longest > room) {
      // A longest line of 240 in a room of 180 takes a size of 40 down to 30.
      size *= room / longest;
      if (size * px < 1.f) return;
      font = painter.fontFor(size * px);
      longest = 0.f;
      for (const std::string& l : lines) longest = std::max(longest, width(l));
    }
    // Measured again, as the size may have shrunk since lineHeight was taken. Two steps of 30 in a
    // rectangle 100 high start 20 below its top.
    const float step = font->CalcTextSizeA(size, FLT_MAX, 0.f, "A").y;
    float y = (min.y + max.y - step * float(lines.size())) * 0.5f;
    for (const std::string& l : lines) {
      const float w = width(l);
      float x = (min.x + max.x - w) * 0.5f;
      if (align == TextAlignment::left) x = min.x;
      if (align == TextAlignment::right) x = max.x - w;
      const ImVec2 at(x, y);
      if (rim) {
        // The rim is 7% of the letter size but no thinner than one window point, so it still shows
        // on small text.
        const float r = std::max(size * 0.07f, 1.f / px);
        // The outline is the text drawn eight times, shifted around its place, before the letters
        // go on top. The diagonals use 0.7 so that they lie about as far out as the straight
        // shifts.
        static constexpr float kAround[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}};
        for (const auto& d : kAround) dl.AddText(font, size, ImVec2(at.x + d[0] * r, at.y + d[1] * r), outline, l.c_str());
      }
      dl.AddText(font, size, at, col, l.c_str());
      y += step;
    }
  }

  void sprite(const Sprite& sp, ImVec2 min, ImVec2 max, const Colour& tint, float alpha) {
    // A sprite's points lie in a box of 100 by 100 with y down, stretched to the rectangle. Radii,
    // thicknesses and text sizes take the smaller of the two scales, so circles stay round: in a
    // 200 by 100 rectangle, (50, 50) lands at (100, 50) and a radius of 10 stays 10.
    const float sx = (max.x - min.x) / 100.f, sy = (max.y - min.y) / 100.f, sr = std::min(std::fabs(sx), std::fabs(sy));
    auto at = [&](Vec2 p) { return ImVec2(min.x + p.x * sx, min.y + p.y * sy); };
    std::vector<ImVec2> pts;
    for (const SpriteShape& s : sp.shapes) {
      const ImU32 col = colour(tinted(s.color, tint), alpha);
      pts.clear();
      for (Vec2 p : s.points) pts.push_back(at(p));
      // A shape with no points is centred on the box; circle, ring, arc and text need no more than
      // this one point.
      const ImVec2 first = pts.empty() ? at(Vec2(50.f)) : pts.front();
      switch (s.kind) {
        case SpriteShapeKind::circle: dl.AddCircleFilled(first, s.radius * sr, col, 0); break;
        case SpriteShapeKind::ring: dl.AddCircle(first, s.radius * sr, col, 0, s.thickness * sr); break;
        case SpriteShapeKind::rect:
          // The two points may be any pair of opposite corners; lower and upper sort them into the
          // order ImGui expects.
          if (pts.size() >= 2) dl.AddRectFilled(lower(pts[0], pts[1]), upper(pts[0], pts[1]), col, s.rounding * sr);
          break;
        case SpriteShapeKind::polygon:
          // ImGui fills this correctly for convex outlines alone, so a hollow shape has to be
          // split into several polygons.
          if (pts.size() >= 3) dl.AddConvexPolyFilled(pts.data(), int(pts.size()), col);
          break;
        case SpriteShapeKind::line:
          if (pts.size() >= 2) dl.AddPolyline(pts.data(), int(pts.size()), col, ImDrawFlags_None, s.thickness * sr);
          break;
        case SpriteShapeKind::arc: {
          // Angles are in degrees from the right, and grow clockwise on the screen because y runs
          // down.
          const float a = glm::radians(s.from), b = glm::radians(s.to);
          dl.PathArcTo(first, s.radius * sr, a, b, 0);
          dl.PathStroke(col, ImDrawFlags_None, s.thickness * sr);
          break;
        }
        case SpriteShapeKind::text: {
          const float size = s.size * sr;
          // The text gets the sprite's full width, centred on its point, so a longer one is shrunk
          // by text().
          const ImVec2 half(50.f * std::fabs(sx), size);
          text(s.text, size, ImVec2(first.x - half.x, first.y - half.y), ImVec2(first.x + half.x, first.y + half.y),
               TextAlignment::center, col, 0, false);
          break;
        }
      }
    }
  }
};

}  // namespace

// Draws an object's parts in a fixed order: button or image, then slider, then text on top. An
// image beside a button serves as the button's face and is not drawn again. drawn_ goes up once
// for each part, so a button with its label on the same object counts two.
void WidgetPainter::drawWidget(const SceneObject& o, const Place& at, ImDrawList& dl) {
  const ImVec2 min = at.min, max = at.max;
  const float w = max.x - min.x, h = max.y - min.y;
  // Written as a negation so that an alpha that is not a number is turned away too. Returning here
  // leaves drawn_ as it was, which paintWorld relies on.
  if (!(at.alpha > 0.f) || w * at.px < 1.f || h * at.px < 1.f) return;
  const float alpha = at.alpha;
  Ink ink{dl, *this, at.px};
  const Image* image = enabledOn<Image>(o);
  const Button* button = enabledOn<Button>(o);
  // Null without a sprite library or a matching picture; button and image then fall back to plain
  // rectangles.
  const Sprite* picture = image && sprites_ ? sprites_->find(image->sprite) : nullptr;

  if (button) {
    // The click itself comes through the pointer dispatcher, like every other pointer event.
    const bool on = button->isInteractable();
    Colour base = on ? (image ? image->color : Colour(0.25f, 0.45f, 0.85f, 1.f)) : Colour(0.5f, 0.5f, 0.5f, 0.8f);
    // The test is made for screen widgets alone, since a world widget's rectangle is in its own
    // units and cannot be compared with the mouse. The last argument leaves the clip rectangle out
    // of the test.
    if (on && at.screen && ImGui::IsMouseHoveringRect(min, max, false))
      base = lit(base, ImGui::IsMouseDown(ImGuiMouseButton_Left) ? -0.12f : 0.08f);
    if (picture)
      ink.sprite(*picture, min, max, on ? base : Colour(0.6f, 0.6f, 0.6f, 0.8f), alpha);
    else
      dl.AddRectFilled(min, max, colour(base, alpha), std::min(w, h) * 0.18f);
    ++drawn_;
  } else if (image) {
    const float fill = std::clamp(image->fillAmount, 0.f, 1.f);
    if (fill > 0.f) {
      const ImVec2 end(min.x + w * fill, max.y);
      if (picture) {
        if (fill < 1.f) dl.PushClipRect(min, end, true);
        // Laid out over the whole rectangle even when partly filled, so the picture keeps its
        // proportions instead of being squeezed.
        ink.sprite(*picture, min, max, image->color, alpha);
        if (fill < 1.f) dl.PopClipRect();
      } else {
        dl.AddRectFilled(min, end, colour(image->color, alpha));
      }
    }
    ++drawn_;
  }
  if (const Slider* s = enabledOn<Slider>(o)) {
    const float round = h * 0.5f;
    dl.AddRectFilled(min, max, colour(s->backColor, alpha), round);
    const float v = std::clamp(s->normalizedValue(), 0.f, 1.f);
    if (v > 0.f) {
      // The fill keeps its round ends even when short.
      const float inset = std::min(h * 0.12f, 3.f / at.px);
      const ImVec2 a(min.x + inset, min.y + inset), b(max.x - inset, max.y - inset);
      // The fill is at least as wide as it is high, but no wider than the track. On a 200 by 20
      // slider at one point per unit the inset is 2.4, so a value of 1% is drawn 15.2 wide rather
      // than about 2.
      dl.AddRectFilled(a, ImVec2(std::max(a.x + (b.x - a.x) * v, a.x + std::min(b.y - a.y, b.x - a.x)), b.y),
                       colour(s->fillColor, alpha), (b.y - a.y) * 0.5f);
    }
    if (s->isInteractable()) {  // a knob says it can be dragged; a progress bar has none
      // Half as wide again as the bar is high, and at least 6 window points in radius, so a thin
      // slider still has a knob that can be seen.
      const float r = std::max(h * 0.75f, 6.f / at.px);
      dl.AddCircleFilled(mix(ImVec2(min.x, (min.y + max.y) * 0.5f), ImVec2(max.x, (min.y + max.y) * 0.5f), v), r,
                         colour({0.95f, 0.95f, 0.95f, 1.f}, alpha));
    }
    ++drawn_;
  }
  if (const Text* t = enabledOn<Text>(o)) {
    const std::string s = t->richText ? plainText(t->text) : t->text;
    // textScale brings the font size into drawing units; a font size below 1 counts as 1.
    const float size = float(std::max(t->fontSize, 1)) * at.textScale;
    ink.text(s, size, min, max, t->alignment, colour(t->color, alpha), colour(t->outlineColor, alpha),
             t->outlineColor.a > 0.f, t->maxLines);
    ++drawn_;
  }
}

void WidgetPainter::paint(const Engine& engine, const Canvas& canvas, const Mat4& viewProjection) {
  drawn_ = inWorld_ = 0;
  sprites_ = engine.service<SpriteLibrary>();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(canvas.windowWidth, canvas.windowHeight));
  // NoInputs lets the mouse through to other ImGui windows, and the two flags about focus and
  // front keep this one from rising over them.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
  ImGui::Begin("##widgets", nullptr, flags);
  // The world comes first so that the screen's widgets cover it.
  paintWorld(engine, canvas, viewProjection);
  for (SceneObject* o : engine.allObjects())
    if (!o->parent()) visit(*o, canvas);
  paintPopups(engine, canvas, viewProjection);
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// Draws a parent before its children, so the children lie on top. An inactive object hides
// everything below it, while one without an enabled rectangle draws nothing here but still has its
// children visited.
void WidgetPainter::visit(const SceneObject& o, const Canvas& canvas) {
  if (o.destroyed() || !o.activeInHierarchy()) return;
  if (const WorldCanvas* c = o.get<WorldCanvas>(); c && c->enabled()) return;  // drawn with the world
  if (const RectTransform* rt = enabledOn<RectTransform>(o)) {
    const Rect r = rt->screenRect();
    // Widget space has y up; the window has y down.
    const Vec2 a = canvas.toWindow({r.min.x, r.max.y}), b = canvas.toWindow({r.max.x, r.min.y});
    Place at;
    at.min = ImVec2(a.x, a.y);
    at.max = ImVec2(b.x, b.y);
    // The absolute value keeps a mirrored widget's text at a positive size.
    at.textScale = canvas.scale() * std::fabs(o.lossyScale().y);
    at.alpha = PanelGroup::effectiveAlpha(o);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // Marks where this widget's vertices begin, so that the turn below leaves those of earlier
    // widgets alone.
    const int first = dl.VtxBuffer.Size;
    drawWidget(o, at, dl);
    // A widget turned about the screen's axis (an arrow that points somewhere) is drawn turned
    // about its middle; the pointer still meets its upright rectangle.
    const Vec3 right = o.right();
    const float turn = std::atan2(right.y, right.x);
    // Forward still along z means the rotation is about the screen's axis alone; a widget tilted
    // in another way is drawn upright.
    if (std::fabs(turn) > 1e-4f && o.forward().z > 0.999f) {
      const ImVec2 mid((at.min.x + at.max.x) * 0.5f, (at.min.y + at.max.y) * 0.5f);
      // A quarter turn anticlockwise gives c = 0 and sn = -1, which takes a vertex 10 to the right
      // of the middle to 10 above it.
      const float c = std::cos(turn), sn = std::sin(-turn);  // the window's y runs down
      for (int i = first; i < dl.VtxBuffer.Size; ++i) {
        ImVec2& v = dl.VtxBuffer[i].pos;
        const ImVec2 d(v.x - mid.x, v.y - mid.y);
        v = ImVec2(mid.x + d.x * c - d.y * sn, mid.y + d.x * sn + d.y * c);
      }
    }
  }
  for (const SceneObject* c : o.children()) visit(*c, canvas);
}

// Gathers the active world widgets with their projected axes, sorts them by depth and draws them
// far to near, so nearer ones cover those behind.
void WidgetPainter::paintWorld(const Engine& engine, const Canvas& canvas, const Mat4& vp) {
  struct Item {
    const SceneObject* o;
    float depth;
    ImVec2 origin, ax, ay;  // the widget's origin and one unit right and up, in window points
    Vec2 size, pivot;
  };
  std::vector<Item> items;
  const float W = canvas.windowWidth, H = canvas.windowHeight;
  // Fails for a point at or behind the camera, where dividing by w would mirror it or blow it up.
  // The y term is flipped because the window's y runs down: the top of the view, y/w = 1, becomes
  // 0.
  auto project = [&](const Vec3& p, ImVec2& out, float& depth) {
    const Vec4 c = vp * Vec4(p, 1.f);
    if (c.w <= 1e-4f) return false;
    out = ImVec2((c.x / c.w * 0.5f + 0.5f) * W, (0.5f - c.y / c.w * 0.5f) * H);
    depth = c.w;
    return true;
  };
  std::vector<const SceneObject*> todo;
  for (SceneObject* o : engine.allObjects())
    if (!o->parent()) todo.push_back(o);
  while (!todo.empty()) {
    const SceneObject* o = todo.back();
    todo.pop_back();
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    // Pushed before the widget test, so plain objects still lead to widgets below them, but after
    // the activity test, so an inactive branch is left out whole.
    for (const SceneObject* c : o->children()) todo.push_back(c);
    if (!isWidget(*o) || !inWorld(*o)) continue;
    const WorldCanvas* wc = WorldCanvas::above(*o);
    const float perMetre = wc && wc->pixelsPerMetre > 0.f ? wc->pixelsPerMetre : kUnitsPerMetre;
    const Vec3 scale = o->lossyScale();
    const Vec3 at = o->position();
    // The size and pivot here stand for a widget with no rectangle, unless the text or slider case
    // below gives a better size.
    Item it{o, 0.f, {}, {}, {}, {100.f, 100.f}, {0.5f, 0.5f}};
    float d1 = 0, d2 = 0;
    ImVec2 px, py;
    // Projects the origin and the points one unit right and up of it; if one of the three fails,
    // the widget is skipped. At 100 units per metre and a scale of 1, that step is a centimetre.
    if (!project(at, it.origin, it.depth) || !project(at + o->right() * (scale.x / perMetre), px, d1) ||
        !project(at + o->up() * (scale.y / perMetre), py, d2))
      continue;
    // These two steps are used for the whole widget, so it appears as a parallelogram, without
    // narrowing towards its far side.
    it.ax = ImVec2(px.x - it.origin.x, px.y - it.origin.y);
    it.ay = ImVec2(py.x - it.origin.x, py.y - it.origin.y);
    if (const RectTransform* rt = enabledOn<RectTransform>(*o)) {
      it.size = rt->size;
      it.pivot = rt->pivot;
    } else if (const Text* t = enabledOn<Text>(*o)) {
      // An estimate from the raw text, counted in bytes with its tags: font size 40 and 5 bytes
      // give 120 by 48.
      it.size = Vec2(std::max<float>(t->fontSize * 0.6f * float(t->text.size()), 1.f), t->fontSize * 1.2f);
    } else if (enabledOn<Slider>(*o)) {
      it.size = Vec2(200.f, 28.f);
    }
    items.push_back(it);
  }
  // Stable, so widgets at the same depth keep the order in which they were gathered.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });

  ImDrawList& dl = *ImGui::GetWindowDrawList();
  for (const Item& it : items) {
    // Drawn in the widget's own units, y down, then carried onto the screen by the widget's
    // plane as the camera sees it.
    const float px = std::sqrt(std::fabs(it.ax.x * it.ay.y - it.ax.y * it.ay.x));
    // px is the square root of the window area one square unit covers: axes of 2 points at right
    // angles give 2. Seen edge-on it falls to 0 and the widget is skipped.
    if (!(px > 1e-4f) || !std::isfinite(px)) continue;
    Place at;
    // Puts the pivot at (0, 0), with y down. A size of 200 by 50 and a pivot of (0.5, 0) run from
    // (-100, -50) to (100, 0), so the widget stands above its origin.
    at.min = ImVec2(-it.pivot.x * it.size.x, -(1.f - it.pivot.y) * it.size.y);
    at.max = ImVec2(at.min.x + it.size.x, at.min.y + it.size.y);
    at.px = px;
    at.alpha = PanelGroup::effectiveAlpha(*it.o);
    at.screen = false;
    const int first = dl.VtxBuffer.Size;
    const int before = drawn_;
    // ImGui drops letters outside the clip rectangle as they are added, and here they are still in
    // widget units around zero. The huge rectangle replaces the window's, rather than being cut to
    // it, so none are lost before the vertices move.
    dl.PushClipRect(ImVec2(-16384.f, -16384.f), ImVec2(16384.f, 16384.f), false);
    const float fringe = dl._FringeScale;
    dl._FringeScale = fringe / px;  // edges soft by one window point, not by one of the widget's units
    drawWidget(*it.o, at, dl);
    // The draw list is shared with what is painted next, so the fringe has to go back.
    dl._FringeScale = fringe;
    dl.PopClipRect();
    for (int i = first; i < dl.VtxBuffer.Size; ++i) {
      ImVec2& p = dl.VtxBuffer[i].pos;
      const ImVec2 q = p;
      // The up axis is subtracted because q.y runs down: with ay = (0, -2), a vertex at q.y = -10
      // lands 20 points above the origin.
      p = ImVec2(it.origin.x + it.ax.x * q.x - it.ay.x * q.y, it.origin.y + it.ax.y * q.x - it.ay.y * q.y);
    }
    // Counts widgets rather than parts, so a button with a label adds one here and two to drawn_.
    if (drawn_ > before) ++inWorld_;
  }
}

// Draws the floating texts and then the flights, over everything else, placing both by the time
// since they were born. Without a Popups service there is nothing to do.
void WidgetPainter::paintPopups(const Engine& engine, const Canvas& canvas, const Mat4& vp) {
  Popups* popups = engine.service<Popups>();
  if (!popups) return;
  const double now = engine.now();
  const float W = canvas.windowWidth, H = canvas.windowHeight;
  // The size the anchored interface is drawn at, whichever way the screen is held.
  const float scale = canvas.scale() * Screen::ofWindow(W, H).anchoredScale;
  auto project = [&](const Vec3& p) -> std::optional<ImVec2> {
    const Vec4 c = vp * Vec4(p, 1.f);
    if (c.w <= 1e-4f) return std::nullopt;
    return ImVec2((c.x / c.w * 0.5f + 0.5f) * W, (0.5f - c.y / c.w * 0.5f) * H);
  };
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  // One point per unit, as popups are laid out directly in window points.
  Ink ink{dl, *this, 1.f};
  for (const FloatingText& t : popups->texts()) {
    // u is the share of its life that has passed; at 0.9 the text is down to an alpha of 0.3, and
    // from 1 on it is clear.
    const float age = float(now - t.born), u = age / t.seconds;
    const std::optional<ImVec2> at = project(t.at + Vec3(0.f, t.rise * age, 0.f));
    if (!at) continue;
    // Springs up to its size, then fades over its last third.
    const float alpha = u < 2.f / 3.f ? 1.f : std::max(0.f, 3.f * (1.f - u));
    // Grows from 60% to full size in the first 0.12 seconds, so it is at 80% after 0.06.
    const float size = t.size * scale * (age < 0.12f ? 0.6f + 0.4f * age / 0.12f : 1.f);
    const ImVec2 half(size * 0.5f * float(std::max<size_t>(t.text.size(), 1)), size);
    ink.text(t.text, size, ImVec2(at->x - half.x, at->y - half.y), ImVec2(at->x + half.x, at->y + half.y),
             TextAlignment::center, colour(t.color, alpha),
             colour(Colour(0.06f, 0.08f, 0.12f, 1.f), alpha), true);
  }
  for (const Flight& f : popups->flights()) {
    const SceneObject* to = f.to;
    const RectTransform* rt = to ? enabledOn<RectTransform>(*to) : nullptr;
    const Sprite* picture = sprites_ ? sprites_->find(f.sprite) : nullptr;
    const std::optional<ImVec2> from = project(f.from);
    // A flight is left out while its picture is unknown, its start is behind the camera, or its
    // goal is gone, hidden or without an enabled rectangle.
    if (!rt || !picture || !from || !to->activeInHierarchy()) continue;
    const Rect r = rt->screenRect();
    // Worked out afresh in each paint, so the flight follows a goal that moves.
    const Vec2 goal = canvas.toWindow((r.min + r.max) * 0.5f);
    // Off slowly, then faster towards the wallet, along a bow.
    const float u = std::clamp(float(now - f.born) / f.seconds, 0.f, 1.f), eased = u * u;
    // Halfway through its time it has covered a quarter of the way and is lifted by 12% of the
    // window's height. The lift is zero at both ends, so it starts and lands on its marks.
    const ImVec2 p(from->x + (goal.x - from->x) * eased,
                   from->y + (goal.y - from->y) * eased - std::sin(u * 3.14159265f) * 0.12f * H);
    // The picture shrinks to half its size by the time it arrives.
    const float half = f.size * scale * (1.f - 0.5f * u) * 0.5f;
    ink.sprite(*picture, ImVec2(p.x - half, p.y - half), ImVec2(p.x + half, p.y + half), Colour(1.f, 1.f, 1.f, 1.f),
               1.f);
  }
}

}  // namespace sf
