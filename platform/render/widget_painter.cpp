#include "platform/render/widget_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sf {
namespace {

ImU32 colour(const Colour& c, float alpha) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.f, 1.f)));
}

ImVec4 vec(const Colour& c, float alpha) { return ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.f, 1.f)); }

Colour lit(const Colour& c, float by) {
  return {std::clamp(c.r + by, 0.f, 1.f), std::clamp(c.g + by, 0.f, 1.f), std::clamp(c.b + by, 0.f, 1.f), c.a};
}

template <class T>
const T* enabledOn(const SceneObject& o) {
  for (const T* c : o.getAll<T>())
    if (c->enabled()) return c;
  return nullptr;
}

void centredText(ImDrawList& dl, const std::string& text, float size, ImVec2 min, ImVec2 max, ImU32 col) {
  if (text.empty() || size < 1.f) return;
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.f, text.c_str());
  const ImVec2 at((min.x + max.x - extent.x) * 0.5f, (min.y + max.y - extent.y) * 0.5f);
  dl.AddText(font, size, at, col, text.c_str());
}

}  // namespace

std::string plainText(const std::string& text) {
  static constexpr std::string_view kTags[] = {"b>", "/b>", "i>", "/i>", "color=", "/color>", "size=", "/size>"};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string::npos) {
        const std::string_view rest(text.data() + i + 1, close - i);
        bool tag = false;
        for (auto t : kTags) tag = tag || rest.substr(0, t.size()) == t;
        if (tag) {
          i = close;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

void WidgetPainter::paint(const Engine& engine, const Canvas& canvas) {
  drawn_ = 0;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(canvas.windowWidth, canvas.windowHeight));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
  ImGui::Begin("##widgets", nullptr, flags);
  for (SceneObject* o : engine.allObjects())
    if (!o->parent()) visit(*o, canvas);
  ImGui::End();
  ImGui::PopStyleVar(2);
}

void WidgetPainter::visit(const SceneObject& o, const Canvas& canvas) {
  if (o.destroyed() || !o.activeInHierarchy()) return;
  if (const RectTransform* rt = enabledOn<RectTransform>(o)) {
    const Rect r = rt->screenRect();
    // Widget space has y up; the window has y down.
    const Vec2 a = canvas.toWindow({r.min.x, r.max.y}), b = canvas.toWindow({r.max.x, r.min.y});
    const ImVec2 min(a.x, a.y), max(b.x, b.y);
    const float alpha = PanelGroup::effectiveAlpha(o);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const Image* image = enabledOn<Image>(o);
    const Button* button = enabledOn<Button>(o);
    const bool visible = alpha > 0.f && max.x - min.x >= 1.f && max.y - min.y >= 1.f;

    if (visible && button) {
      // The click itself comes through the pointer dispatcher, like every other pointer event.
      const bool on = button->isInteractable();
      const Colour base = on ? (image ? image->color : Colour(0.25f, 0.45f, 0.85f, 1.f)) : Colour(0.5f, 0.5f, 0.5f, 0.8f);
      ImGui::PushStyleColor(ImGuiCol_Button, vec(base, alpha));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(lit(base, on ? 0.15f : 0.f), alpha));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(lit(base, on ? -0.15f : 0.f), alpha));
      ImGui::BeginDisabled(!on);
      ImGui::SetCursorScreenPos(min);
      const std::string id = "##" + std::to_string(o.id());
      (void)ImGui::Button(id.c_str(), ImVec2(max.x - min.x, max.y - min.y));
      ImGui::EndDisabled();
      ImGui::PopStyleColor(3);
      if (image && !image->sprite.empty())  // no pictures here: the sprite's name stands in
        centredText(dl, image->sprite, std::min(max.y - min.y, 14.f), min, max, colour({0.1f, 0.1f, 0.1f, 0.9f}, alpha));
      ++drawn_;
    } else if (visible && image) {
      const float fill = std::clamp(image->fillAmount, 0.f, 1.f);
      if (fill > 0.f) dl.AddRectFilled(min, ImVec2(min.x + (max.x - min.x) * fill, max.y), colour(image->color, alpha));
      if (!image->sprite.empty())  // no pictures here: the sprite's name stands in
        centredText(dl, image->sprite, std::min(max.y - min.y, 14.f), min, max, colour({0.1f, 0.1f, 0.1f, 0.8f}, alpha));
      ++drawn_;
    }
    if (const Slider* s = enabledOn<Slider>(o); visible && s) {
      dl.AddRectFilled(min, max, colour({0.1f, 0.1f, 0.1f, 0.6f}, alpha), 3.f);
      const float v = std::clamp(s->normalizedValue(), 0.f, 1.f);
      if (v > 0.f) dl.AddRectFilled(min, ImVec2(min.x + (max.x - min.x) * v, max.y), colour({0.3f, 0.8f, 0.35f, 1.f}, alpha), 3.f);
      if (s->isInteractable()) {  // a knob says it can be dragged; a progress bar has none
        const float r = std::max((max.y - min.y) * 0.75f, 6.f);
        dl.AddCircleFilled(ImVec2(min.x + (max.x - min.x) * v, (min.y + max.y) * 0.5f), r, colour({0.95f, 0.95f, 0.95f, 1.f}, alpha));
      }
      ++drawn_;
    }
    if (const Text* t = enabledOn<Text>(o); visible && t) {
      const std::string s = t->richText ? plainText(t->text) : t->text;
      centredText(dl, s, float(std::max(t->fontSize, 1)) * canvas.scale(), min, max, colour(t->color, alpha));
      ++drawn_;
    }
  }
  for (const SceneObject* c : o.children()) visit(*c, canvas);
}

}  // namespace sf
