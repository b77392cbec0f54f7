#pragma once
// Pictures for images, drawn from shapes so they stay sharp at any size: designer data under
// assets/sprites/<name>.json, found by the name an Image's `sprite` gives. Shapes are laid out
// in a 100 x 100 box, x right and y down from its top left corner, and stretched over the
// image's rectangle; each has its colour, tinted by the image's.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/math.h"

namespace sf {

class Engine;

// circle: `points[0]` the centre, `radius`; ring: the same with a `thickness`; rect: `points`
// the two corners, `rounding`; polygon: `points` in order (convex, or drawn as a fan from the
// first); line: `points` joined, `thickness`; arc: centre, `radius`, `thickness`, from `from`
// to `to` degrees (0 is to the right, growing clockwise on screen); text: `text` centred on
// `points[0]`, `size` tall.
enum class SpriteShapeKind { circle, ring, rect, polygon, line, arc, text };
SF_ENUM(SpriteShapeKind, circle, ring, rect, polygon, line, arc, text)

struct SpriteShape {
  SpriteShapeKind kind = SpriteShapeKind::rect;
  Vec4 color{1.f};
  std::vector<Vec2> points;
  float radius = 10.f;
  float thickness = 4.f;
  float rounding = 0.f;
  float from = 0.f;
  float to = 360.f;
  std::string text;
  float size = 40.f;
  SF_RECORD(SpriteShape, kind, color, points, radius, thickness, rounding, from, to, text, size)
};

class Sprite : public Asset {
  SF_ASSET(Sprite)
 public:
  static void describe(TypeBuilder<Self>& t);
  bool partOfPlay() const override { return false; }

  std::vector<SpriteShape> shapes;
};

// Finds sprites by name in the designer data, loading each the first time it is asked for; a
// name with no file (or a broken one) is reported once and draws nothing.
class SpriteLibrary {
 public:
  SpriteLibrary(Engine& engine, std::string assetsDir) : engine_(engine), dir_(std::move(assetsDir)) {}
  const Sprite* find(const std::string& name);

 private:
  Engine& engine_;
  std::string dir_;
  std::map<std::string, const Sprite*> known_;
};

}  // namespace sf
