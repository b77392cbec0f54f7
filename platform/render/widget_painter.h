#pragma once
// Draws the widget state of the scene through Dear ImGui: images, labels, progress bars and
// buttons, in hierarchy order (later children on top, as the pointer's hit tests see them).
// Call between ImGui::NewFrame() and ImGui::Render().
#include <string>

#include "platform/render/canvas.h"

namespace sf {

class Engine;
class SceneObject;

class WidgetPainter {
 public:
  void paint(const Engine& engine, const Canvas& canvas);
  // Widgets drawn by the last paint (for tests and the HUD).
  int drawn() const { return drawn_; }

 private:
  void visit(const SceneObject& o, const Canvas& canvas);
  int drawn_ = 0;
};

// Text with rich-text tags (<b>, <color=...>, <size=...>) taken out.
std::string plainText(const std::string& text);

}  // namespace sf
