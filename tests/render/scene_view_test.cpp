// What the 3D view draws, without a display: the unit shapes, and the shapes the scene's mesh
// renderers ask for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/runner.h"
#include "platform/data/loader.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/nav/nav_world.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_view.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

Vec3 centreOf(const Mat4& m) { return Vec3(m[3]); }
Vec3 sizeOf(const Mat4& m) { return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))}; }

void expectNear(Vec3 got, Vec3 want, const char* what) {
  EXPECT_LT(glm::length(got - want), 1e-4f) << what << ": " << got.x << " " << got.y << " " << got.z;
}

// The renderer culls faces wound clockwise on screen: every triangle must turn anticlockwise
// seen from outside, and its normals point out, or the shape shows its inside or goes dark.
TEST(UnitShapes, FitTheUnitCubeAndFaceOutwards) {
  for (Primitive p : {Primitive::box, Primitive::cylinder, Primitive::sphere, Primitive::quad}) {
    SCOPED_TRACE(int(p));
    const auto& v = unitShape(p);
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.size() % 3, 0u);
    Vec3 lo(1e9f), hi(-1e9f);
    for (const ShapeVertex& x : v) {
      lo = glm::min(lo, x.pos);
      hi = glm::max(hi, x.pos);
      EXPECT_NEAR(glm::length(x.normal), 1.f, 1e-4f);
    }
    const float flat = p == Primitive::quad ? 0.f : 0.5f;
    expectNear(lo, {-0.5f, -flat, -0.5f}, "lowest corner");
    expectNear(hi, {0.5f, flat, 0.5f}, "highest corner");
    for (size_t i = 0; i < v.size(); i += 3) {
      const Vec3 a = v[i].pos, b = v[i + 1].pos, c = v[i + 2].pos;
      const Vec3 turn = glm::cross(b - a, c - a);
      ASSERT_GT(glm::length(turn), 1e-6f) << "triangle " << i / 3 << " has no area";
      // Outside of a convex shape centred on the origin, or above a quad.
      const Vec3 out = p == Primitive::quad ? Vec3(0, 1, 0) : (a + b + c) / 3.f;
      EXPECT_GT(glm::dot(turn, out), 0.f) << "triangle " << i / 3 << " faces in";
      for (int k = 0; k < 3; ++k) EXPECT_GT(glm::dot(v[i + size_t(k)].normal, out), 0.f) << "normal of triangle " << i / 3;
    }
  }
}

struct ViewTest : ::testing::Test {
  Engine engine;
  Scene* scene = &engine.beginScene("view");
  Material red;
  SceneView view;
  DrawList drawn;

  ViewTest() { red.color = {1.f, 0.f, 0.f, 1.f}; }

  MeshRenderer* thing(const char* name, MeshShape shape, Vec3 size, Vec3 centre = Vec3(0.f), SceneObject* parent = nullptr) {
    SceneObject* o = scene->create(name, parent);
    auto* r = o->add<MeshRenderer>();
    r->shape = shape;
    r->size = size;
    r->center = centre;
    r->material = &red;
    return r;
  }
  void collect() {
    engine.startScene();
    view.collect(engine, drawn);
  }
};

TEST_F(ViewTest, EachShapeIsDrawnWhereItsObjectAndCentrePutItInItsMaterial) {
  SceneObject* base = scene->create("base");
  base->setPosition({10.f, 0.f, 0.f});
  base->setLocalScale(Vec3(2.f));
  thing("box", MeshShape::box, {1.f, 2.f, 3.f}, {0.f, 1.f, 0.f}, base);
  thing("ball", MeshShape::sphere, Vec3(0.5f), Vec3(0.f))->material = nullptr;
  thing("can", MeshShape::cylinder, {0.4f, 1.f, 0.4f}, {0.f, 0.5f, 0.f});
  thing("mat", MeshShape::quad, {4.f, 0.f, 6.f});  // a quad's height is not used
  collect();
  ASSERT_EQ(drawn.size(), 4u);
  const DrawInstance& box = drawn.of(Primitive::box).at(0);
  expectNear(centreOf(box.model), {10.f, 2.f, 0.f}, "box centre, scaled with its parent");
  expectNear(sizeOf(box.model), {2.f, 4.f, 6.f}, "box size");
  EXPECT_EQ(box.colour, red.color);
  EXPECT_EQ(drawn.of(Primitive::sphere).at(0).colour, Vec4(1.f)) << "without a material: white";
  expectNear(centreOf(drawn.of(Primitive::cylinder).at(0).model), {0.f, 0.5f, 0.f}, "cylinder centre");
  expectNear(sizeOf(drawn.of(Primitive::quad).at(0).model), {4.f, 1.f, 6.f}, "quad size");
}

// A capsule is a cylinder with round ends as deep as it is wide, standing on its centre.
TEST_F(ViewTest, ACapsuleIsACylinderBetweenTwoRoundEnds) {
  thing("tall", MeshShape::capsule, {0.6f, 1.7f, 0.5f}, {0.f, 0.85f, 0.f});
  thing("squat", MeshShape::capsule, {2.f, 1.f, 2.f});
  collect();
  ASSERT_EQ(drawn.of(Primitive::cylinder).size(), 1u) << "the squat one is all ends";
  const Mat4& shaft = drawn.of(Primitive::cylinder)[0].model;
  expectNear(centreOf(shaft), {0.f, 0.85f, 0.f}, "shaft centre");
  expectNear(sizeOf(shaft), {0.6f, 1.2f, 0.5f}, "shaft size");
  const auto& ends = drawn.of(Primitive::sphere);
  ASSERT_EQ(ends.size(), 4u);
  expectNear(centreOf(ends[0].model), {0.f, 1.45f, 0.f}, "top end");
  expectNear(centreOf(ends[1].model), {0.f, 0.25f, 0.f}, "bottom end");
  expectNear(sizeOf(ends[0].model), {0.6f, 0.5f, 0.5f}, "end size");
  expectNear(sizeOf(ends[2].model), {2.f, 1.f, 2.f}, "a squat capsule is one round shape");
}

// Only enabled renderers of active objects draw, and nothing else does: no tag, collider or
// floor marker makes the view draw a thing.
TEST_F(ViewTest, OnlyEnabledRenderersOfActiveObjectsDraw) {
  thing("hidden", MeshShape::box, Vec3(1.f))->object().setActive(false);
  SceneObject* off = scene->create("offParent");
  off->setActive(false);
  thing("underHidden", MeshShape::box, Vec3(1.f), Vec3(0.f), off);
  thing("disabled", MeshShape::box, Vec3(1.f))->setEnabled(false);
  thing("flat", MeshShape::box, {1.f, 0.f, 1.f});
  thing("mirrored", MeshShape::box, {-1.f, 1.f, 1.f});
  SceneObject* bare = scene->create("bare");
  bare->tag = "Player";
  bare->add<Collider>()->size = Vec3(1.f);
  bare->add<NavFloor>()->size = {10.f, 0.f, 10.f};
  collect();
  ASSERT_EQ(drawn.size(), 1u);
  expectNear(sizeOf(drawn.of(Primitive::box)[0].model), Vec3(1.f), "a mirrored size is drawn the right way out");
}

Status loadScene(Engine& engine, const Registry& reg, const std::string& text) {
  auto doc = std::make_shared<const std::string>(text);
  engine.registerScene("t", [&engine, &reg, doc] {
    return sceneFileSource(engine, SHOPFLOOR_ASSETS, "scenes/t.json", reg, doc);
  });
  return engine.loadScene("t");
}

TEST(RenderRegistration, DesignerFilesSetShapesAndMaterials) {
  Registry reg;
  reg.add<MeshRenderer>();
  reg.add<Material>();
  Engine engine;
  ASSERT_TRUE(succeeded(loadScene(engine, reg, R"({"objects": [{"id": "a", "components": [{"type": "MeshRenderer", "fields":
      {"mesh": "desk", "shape": "capsule", "size": [1, 2, 3], "center": [0, 1, 0], "material": "@materials/desk.json"}}]}]})")));
  const auto* r = engine.scene()->findByKey("a")->get<MeshRenderer>();
  EXPECT_EQ(r->shape, MeshShape::capsule);
  EXPECT_EQ(r->size, Vec3(1.f, 2.f, 3.f));
  EXPECT_EQ(r->center, Vec3(0.f, 1.f, 0.f));
  ASSERT_NE(r->material, nullptr);
  EXPECT_EQ(r->material->name, "desk");
  EXPECT_NE(r->material->color, Vec4(1.f));

  LogCapture quiet;
  const std::string err = loadScene(engine, reg, R"({"objects": [{"components": [{"type": "MeshRenderer", "fields":
      {"shape": "cone"}}]}]})").error().message();
  EXPECT_NE(err.find("unknown MeshShape \"cone\" (one of box, cylinder, sphere, capsule, quad)"), std::string::npos) << err;
}

// The shipped play scene dresses everything it shows: a renderer without a material would
// be drawn plain white.
TEST(ShippedLook, EveryRendererOfThePlaySceneWearsAMaterial) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-look-" + std::to_string(::getpid()))).string();
  Engine engine;
  ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(engine.loadScene("Gameplay")));
  int renderers = 0;
  for (SceneObject* o : engine.allObjects())
    for (MeshRenderer* r : o->getAll<MeshRenderer>()) {
      ++renderers;
      EXPECT_NE(r->material, nullptr) << o->key();
    }
  EXPECT_GT(renderers, 100);
  std::filesystem::remove_all(dir);
}

}  // namespace
