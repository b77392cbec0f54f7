#pragma once
// Draws the widget state of the scene through Dear ImGui: images (plain or from sprites),
// labels, progress bars and buttons. Widgets in the 3D world come first, each in its own
// object's plane as the camera sees it, the farthest first; then the screen's widgets in
// hierarchy order (later children on top, as the pointer's hit tests see them); last the
// popups (platform/ui/popups.h).
// Call between ImGui::NewFrame() and ImGui::Render().
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/render/canvas.h"

struct ImDrawList;
struct ImFont;

namespace sf {

class Engine;
class SceneObject;
class SpriteLibrary;

class WidgetPainter {
 public:
  // The face at several sizes, smallest first: each text is drawn from the size nearest above
  // its own, so it stays sharp however large or small it is shown.
  void setFonts(std::vector<ImFont*> fonts) { fonts_ = std::move(fonts); }
  ImFont* fontFor(float pixels) const;
  // `viewProjection` places the world's widgets (world -> clip space of the window).
  void paint(const Engine& engine, const Canvas& canvas, const Mat4& viewProjection);
  // Widgets drawn by the last paint (for tests and the HUD), and of those, in the world.
  int drawn() const { return drawn_; }
  int drawnInWorld() const { return inWorld_; }

 private:
  struct Place;
  void visit(const SceneObject& o, const Canvas& canvas);
  void drawWidget(const SceneObject& o, const Place& at, ImDrawList& dl);
  void paintWorld(const Engine& engine, const Canvas& canvas, const Mat4& viewProjection);
  // The popups' texts rising from the world and the pictures flying to widgets, over the rest.
  void paintPopups(const Engine& engine, const Canvas& canvas, const Mat4& viewProjection);
  std::vector<ImFont*> fonts_;
  SpriteLibrary* sprites_ = nullptr;
  int drawn_ = 0;
  int inWorld_ = 0;
};

// Text with rich-text tags (<b>, <color=...>, <size=...>) taken out.
std::string plainText(const std::string& text);

}  // namespace sf
