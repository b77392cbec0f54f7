// What the 3D view draws, without a display: the unit shapes, and the shapes the scene's mesh
// renderers ask for.
// Index: unit shapes; what the view draws and how; models and their poses; stretched models;
// the camera brain; the light; designer files; the shipped look; particles.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/runner.h"
#include "platform/data/loader.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/nav/nav_world.h"
#include "platform/services/nav_agent.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"
#include "platform/render/scene_view.h"
#include "platform/render/screen_arrow.h"
#include "platform/services/animator.h"
#include "platform/services/follow_camera.h"
#include "platform/ui/screen.h"
#include "platform/ui/widgets.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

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
  for (Primitive p : {Primitive::box, Primitive::cylinder, Primitive::sphere, Primitive::quad, Primitive::cone, Primitive::wedge}) {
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
      // Outside of a convex shape around its middle (a wedge's lies towards its back), or above a quad.
      const Vec3 middle = p == Primitive::wedge ? Vec3(0.f, -1.f / 6.f, 1.f / 6.f) : Vec3(0.f);
      const Vec3 out = p == Primitive::quad ? Vec3(0, 1, 0) : (a + b + c) / 3.f - middle;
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

// Where the shapes go: see-through ones are blended after the rest, and a renderer that casts
// no shadow lands with the receivers.
TEST_F(ViewTest, SeeThroughAndShadowlessShapesAreListedApart) {
  Material glass;
  glass.color = {0.5f, 0.7f, 1.f, 0.5f};
  thing("pane", MeshShape::box, Vec3(1.f))->material = &glass;
  thing("floor", MeshShape::quad, {4.f, 0.f, 4.f})->castShadows = false;
  thing("crate", MeshShape::box, Vec3(1.f));
  collect();
  ASSERT_EQ(drawn.transparent.size(), 1u);
  EXPECT_EQ(drawn.transparent[0].instance.colour.a, 0.5f);
  // Blended from the farthest to the nearest, so the near pane is laid over the far one.
  thing("near pane", MeshShape::box, Vec3(1.f), Vec3(0.f, 0.f, -5.f))->material = &glass;
  thing("far pane", MeshShape::box, Vec3(1.f), Vec3(0.f, 0.f, 5.f))->material = &glass;
  view.collect(engine, drawn);
  const auto order = farToNear(drawn.transparent, {0.f, 0.f, -10.f});
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(Vec3(order[0]->instance.model[3]).z, 5.f);
  EXPECT_EQ(Vec3(order[1]->instance.model[3]).z, 0.f);
  EXPECT_EQ(Vec3(order[2]->instance.model[3]).z, -5.f);
  EXPECT_EQ(drawn.receivers[size_t(Primitive::quad)].size(), 1u);
  EXPECT_EQ(drawn.of(Primitive::box).size(), 1u);
  EXPECT_EQ(drawn.size(), 5u);
}

// A model: a person of a torso, two legs that stride, two arms that hold a pose while carrying
// and swing otherwise, and a head that nods in an action.
struct ModelTest : ViewTest {
  Material skin, shirt;
  Model person;
  SceneObject* who = scene->create("who");
  MeshRenderer* r = who->add<MeshRenderer>();
  Animator* anim = who->add<Animator>();

  ModelTest() {
    skin.color = {0.9f, 0.7f, 0.6f, 1.f};
    shirt.color = {0.f, 0.f, 1.f, 1.f};
    auto part = [](const char* name, Vec3 size, Vec3 centre, Material* m) {
      ModelPart p;
      p.name = name;
      p.size = size;
      p.center = centre;
      p.material = m;
      return p;
    };
    person.parts.push_back(part("torso", {0.5f, 0.6f, 0.3f}, {0.f, 1.2f, 0.f}, nullptr));
    for (float side : {-1.f, 1.f}) {
      ModelPart leg = part("leg", {0.15f, 0.8f, 0.15f}, {0.12f * side, 0.45f, 0.f}, &skin);
      leg.pivot = {0.12f * side, 0.85f, 0.f};
      leg.swing = {30.f, 0.f, 0.f};
      leg.swingPhase = side < 0 ? 0.f : 0.5f;
      person.parts.push_back(leg);
    }
    ModelPart arm = part("arm", {0.12f, 0.6f, 0.12f}, {0.35f, 1.2f, 0.f}, &skin);
    arm.pivot = {0.35f, 1.45f, 0.f};
    arm.swing = {-20.f, 0.f, 0.f};
    arm.poses = {{"pick", {-80.f, 0.f, 0.f}, {0.f, 0.f, 0.f}}};
    person.parts.push_back(arm);
    ModelPart head = part("head", Vec3(0.3f), {0.f, 1.7f, 0.f}, &skin);
    head.pivot = {0.f, 1.55f, 0.f};
    head.action = {25.f, 0.f, 0.f};
    person.parts.push_back(head);
    person.walkParameter = "speed";
    person.walkFull = 3.f;
    person.stridesPerSecond = 2.f;
    person.actionTrigger = "nod";
    person.actionTime = 0.5f;
    r->material = &shirt;
    r->model = &person;
    who->setEuler({0.f, 90.f, 0.f});
    who->setPosition({2.f, 0.f, 3.f});
  }
  // The boxes drawn after that much time, in the model's part order; the view is collected
  // every frame, as the window does.
  std::vector<Mat4> frames(float seconds) {
    for (int i = 0; i < int(seconds * 60.f); ++i) {
      engine.frame(1.f / 60.f);
      view.collect(engine, drawn);
    }
    view.collect(engine, drawn);
    std::vector<Mat4> out;
    for (const DrawInstance& d : drawn.of(Primitive::box)) out.push_back(d.model);
    return out;
  }
  static Vec3 up(const Mat4& m) { return glm::normalize(Vec3(m[1])); }
};

TEST_F(ModelTest, PartsSitInTheObjectsFrameInTheirOwnMaterialOrTheRenderers) {
  collect();
  ASSERT_EQ(drawn.of(Primitive::box).size(), 5u);
  const auto& boxes = drawn.of(Primitive::box);
  EXPECT_EQ(boxes[0].colour, shirt.color) << "a part without a material wears the renderer's";
  EXPECT_EQ(boxes[1].colour, skin.color);
  expectNear(centreOf(boxes[0].model), {2.f, 1.2f, 3.f}, "torso");
  // Turned a quarter about y: the model's +x is the world's -z.
  expectNear(centreOf(boxes[3].model), {2.f, 1.2f, 3.f - 0.35f}, "arm");
  expectNear(sizeOf(boxes[0].model), {0.5f, 0.6f, 0.3f}, "torso size");

  // Dressed in another material, the renderer draws that material's own model.
  Material ball;
  Model round;
  ModelPart p;
  p.shape = MeshShape::sphere;
  p.size = Vec3(0.3f);
  round.parts = {p};
  r->variants = {{&ball, &round}};
  view.collect(engine, drawn);
  EXPECT_EQ(drawn.of(Primitive::box).size(), 5u) << "not worn yet";
  r->material = &ball;
  view.collect(engine, drawn);
  EXPECT_EQ(drawn.of(Primitive::box).size(), 0u);
  EXPECT_EQ(drawn.of(Primitive::sphere).size(), 1u);
}

TEST_F(ModelTest, WalkingSwingsTheLegsInTurnAndTheBodyStaysUpright) {
  collect();
  const std::vector<Mat4> still = frames(0.f);
  expectNear(up(still[1]), {0.f, 1.f, 0.f}, "a leg at rest hangs straight");
  anim->setFloat("speed", 3.f);
  float most = 0.f;
  bool opposite = true;
  for (int i = 0; i < 20; ++i) {
    const std::vector<Mat4> now = frames(0.05f);
    expectNear(up(now[0]), {0.f, 1.f, 0.f}, "the torso stays upright");
    // Legs turn about the model's x (the world's -z here): their up stays in the y-x plane.
    const Vec3 left = up(now[1]), right = up(now[2]);
    EXPECT_NEAR(left.z, 0.f, 1e-4f);
    most = std::max(most, glm::degrees(std::acos(std::clamp(left.y, -1.f, 1.f))));
    if (std::abs(left.x) > 0.05f) opposite = opposite && (left.x > 0) != (right.x > 0);
  }
  EXPECT_GT(most, 20.f) << "a full stride swings the legs";
  EXPECT_LE(most, 30.01f);
  EXPECT_TRUE(opposite) << "one leg forward while the other goes back";

  anim->setFloat("speed", 0.f);
  const std::vector<Mat4> stopped = frames(0.1f);
  expectNear(up(stopped[1]), {0.f, 1.f, 0.f}, "standing still, the legs are straight again");
}

TEST_F(ModelTest, CarryingHoldsItsPoseAndATriggerPlaysTheActionOnce) {
  collect();
  anim->setBool("pick", true);
  anim->setFloat("speed", 3.f);
  for (int i = 0; i < 5; ++i) {
    const std::vector<Mat4> now = frames(0.07f);
    // -80 about the model's x: the arm points forward (the world's +x), nearly level.
    EXPECT_GT(-up(now[3]).x, 0.95f) << "the carrying arm does not swing";
  }
  anim->setBool("pick", false);
  anim->setFloat("speed", 0.f);
  frames(0.1f);
  anim->setTrigger("nod");
  const std::vector<Mat4> mid = frames(0.25f);
  EXPECT_GT(glm::degrees(std::acos(up(mid[4]).y)), 20.f) << "half way through, the nod is at its height";
  const std::vector<Mat4> after = frames(0.5f);
  expectNear(up(after[4]), {0.f, 1.f, 0.f}, "and over");
}

// A model made in a unit box covers the renderer's size around its centre.
TEST_F(ViewTest, AStretchedModelCoversTheRenderersSize) {
  Model wall;
  wall.stretch = true;
  ModelPart body, skirting;
  body.size = Vec3(1.f);
  skirting.size = {1.02f, 0.1f, 1.1f};
  skirting.center = {0.f, -0.45f, 0.f};
  wall.parts = {body, skirting};
  MeshRenderer* r = thing("wall", MeshShape::box, {10.f, 3.f, 0.4f}, {0.f, 1.5f, 0.f});
  r->model = &wall;
  collect();
  const auto& boxes = drawn.of(Primitive::box);
  ASSERT_EQ(boxes.size(), 2u);
  expectNear(sizeOf(boxes[0].model), {10.f, 3.f, 0.4f}, "body");
  expectNear(centreOf(boxes[1].model), {0.f, 0.15f, 0.f}, "skirting along the bottom");
}

// The view comes from the camera brain: it takes the live virtual camera's pose and blends to
// a camera shot and back instead of cutting.
TEST_F(ViewTest, TheBrainBlendsBetweenCamerasAndWidensANarrowView) {
  SceneObject* target = scene->create("target");
  SceneObject* follow = scene->create("follow");
  auto* main = follow->add<FollowCamera>();
  main->follow = target;
  main->offset = {0.f, 10.f, -10.f};
  main->worldOffset = true;
  SceneObject* shotObj = scene->create("shot");
  auto* shot = shotObj->add<FollowCamera>();
  shot->priority = 20;
  shot->offset = {0.f, 3.f, -4.f};
  shot->worldOffset = true;
  shot->follow = scene->create("worker");
  shot->follow->setPosition({10.f, 0.f, 0.f});
  shotObj->setActive(false);
  SceneObject* brainObj = scene->create("brain");
  auto* brain = brainObj->add<CameraBrain>();
  brain->blendTime = 1.f;
  brain->fieldOfView = 40.f;
  brain->minHorizontalFieldOfView = 50.f;
  engine.startScene();
  engine.frames(2);
  expectNear(view.camera(engine).position, {0.f, 10.f, -10.f}, "at the main camera");

  shotObj->setActive(true);
  engine.frames(30);  // half a second of the blend
  const Vec3 half = view.camera(engine).position;
  EXPECT_TRUE(brain->blending());
  EXPECT_GT(half.x, 2.f);
  EXPECT_LT(half.x, 8.f) << "neither at one camera nor at the other";
  engine.frames(31);
  EXPECT_FALSE(brain->blending());
  expectNear(view.camera(engine).position, {10.f, 3.f, -4.f}, "at the shot");
  shotObj->setActive(false);
  engine.frames(10);
  EXPECT_GT(view.camera(engine).position.x, 5.f) << "and back, again without a cut";
  engine.frames(60);
  expectNear(view.camera(engine).position, {0.f, 10.f, -10.f}, "back at the main camera");

  const CameraView v = view.camera(engine);
  EXPECT_NEAR(v.verticalFov(16.f / 9.f), 40.f, 1e-3f) << "wide enough already";
  const float tall = v.verticalFov(9.f / 16.f);
  EXPECT_NEAR(2.f * glm::degrees(std::atan(std::tan(glm::radians(tall) * 0.5f) * 9.f / 16.f)), 50.f, 0.01f)
      << "a portrait view keeps its width";
}

// Where a world point shows, as shares of the picture from its middle (-1 .. 1, y up).
Vec2 shownAt(const CameraView& v, float aspect, Vec3 p) {
  const Vec4 c = v.viewProjection(aspect) * Vec4(p, 1.f);
  return Vec2(c) / c.w;
}

TEST_F(ViewTest, ThePlayViewKeepsItsWidthAndShowsThePlayerALittleBelowTheMiddleEitherWay) {
  SceneObject* player = scene->create("player");
  player->setPosition({3.f, 0.f, 4.f});
  SceneObject* camObj = scene->create("cam");
  auto* cam = camObj->add<FollowCamera>();
  cam->setTargets(player);
  cam->offset = {0.f, 25.f, -17.f};
  cam->worldOffset = true;
  cam->targetBelowMiddle = 0.12f;
  auto* brain = scene->create("brain")->add<CameraBrain>();
  brain->fieldOfView = 10.f;  // the least height; the width decides
  brain->minHorizontalFieldOfView = 44.f;
  brain->keepVerticals = 0.7f;
  engine.startScene();
  engine.frames(2);
  const CameraView v = view.camera(engine);
  for (const float aspect : {16.f / 9.f, 9.f / 16.f, 1.f}) {
    SCOPED_TRACE(aspect);
    const Vec2 at = shownAt(v, aspect, player->position());
    EXPECT_NEAR(at.x, 0.f, 1e-3f);
    EXPECT_NEAR(at.y, -0.12f, 1e-3f) << "the same share below the middle";
    // As wide either way: a point 10 m to the player's side shows at the same share of the width.
    const Vec2 side = shownAt(v, aspect, player->position() + Vec3(10.f, 0.f, 0.f));
    EXPECT_NEAR(side.x, shownAt(v, 16.f / 9.f, player->position() + Vec3(10.f, 0.f, 0.f)).x, 1e-3f);
  }
  // Upright, more is seen ahead and behind: a point 8 m behind the player shows only there.
  const Vec3 behind = player->position() + Vec3(0.f, 0.f, -8.f);
  EXPECT_GT(shownAt(v, 9.f / 16.f, behind).y, -1.f);
  EXPECT_LT(shownAt(v, 16.f / 9.f, behind).y, shownAt(v, 9.f / 16.f, behind).y);
}

TEST_F(ViewTest, AnArrowAtTheEdgePointsToWhatIsOutOfSightAndKeepsOffTheHud) {
  SceneObject* player = scene->create("player");
  auto* cam = scene->create("cam")->add<FollowCamera>();
  cam->setTargets(player);
  cam->offset = {0.f, 20.f, -15.f};
  cam->worldOffset = true;
  scene->create("brain")->add<CameraBrain>()->fieldOfView = 40.f;
  SceneObject* wallet = scene->create("wallet");
  wallet->add<RectTransform>()->size = {350, 108};
  auto* corner = wallet->add<ScreenAnchor>();
  corner->anchor = {1, 1};
  corner->offset = {-205, -86};
  SceneObject* place = scene->create("place");
  auto* finder = scene->create("finder")->add<OffScreenArrow>();
  SceneObject* arrow = scene->create("arrow", &finder->object());
  arrow->add<RectTransform>()->size = {120, 120};
  arrow->setActive(false);
  finder->arrow = arrow;
  finder->target = place;
  engine.setService<Screen>(std::make_shared<Screen>(Screen::ofWindow(960, 540)));
  engine.startScene();
  auto at = [&](Vec3 p) {
    place->setPosition(p);
    engine.frames(1);
    return Vec2(arrow->position());
  };
  const ScreenLayout l = screenLayout(engine);
  const float edge = finder->edgeInset * l.scale;

  at({2.f, 0.f, 3.f});
  EXPECT_FALSE(finder->showing) << "in sight: no arrow";
  EXPECT_FALSE(arrow->activeSelf());

  const Vec2 right = at({80.f, 0.f, 0.f});
  ASSERT_TRUE(finder->showing);
  EXPECT_TRUE(arrow->activeSelf());
  EXPECT_NEAR(right.x, l.inner.max.x - edge, 0.5f) << "at the right edge";
  EXPECT_GT(arrow->right().x, 0.95f) << "pointing right";

  at({0.f, 0.f, -80.f});  // behind the camera
  EXPECT_TRUE(finder->showing);
  EXPECT_LT(arrow->right().y, -0.9f) << "pointing down, the way back";

  at({80.f, 0.f, 120.f});  // far off ahead to the right: towards the wallet's corner
  const Rect mine = arrow->get<RectTransform>()->screenRect();
  EXPECT_FALSE(mine.overlaps(wallet->get<RectTransform>()->screenRect())) << "the arrow keeps off the HUD";
  EXPECT_GT(arrow->right().x, 0.f);
  EXPECT_GT(arrow->right().y, 0.f) << "still pointing up and to the right";

  finder->target = nullptr;
  engine.frames(1);
  EXPECT_FALSE(arrow->activeSelf()) << "nothing to point to";
  place->setActive(false);
  finder->target = place;
  engine.frames(1);
  EXPECT_FALSE(arrow->activeSelf()) << "nor to a place that is gone";
}

TEST_F(ViewTest, TheScenesLightGivesTheSunAndTheSky) {
  EXPECT_FALSE(view.light(engine).fromScene);
  SceneObject* sun = scene->create("sun");
  sun->setEuler({90.f, 0.f, 0.f});  // straight down
  Light* l = sun->add<Light>();
  l->intensity = 0.5f;
  l->color = {1.f, 0.8f, 0.6f};
  collect();
  const LightView lv = view.light(engine);
  EXPECT_TRUE(lv.fromScene);
  expectNear(lv.towardsLight, {0.f, 1.f, 0.f}, "the light comes from above");
  expectNear(lv.colour, {0.5f, 0.4f, 0.3f}, "colour times intensity");
  EXPECT_TRUE(lv.shadows);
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
      {"shape": "torus"}}]}]})").error().message();
  EXPECT_NE(err.find("unknown MeshShape \"torus\" (one of box, cylinder, sphere, capsule, quad, cone, wedge)"), std::string::npos) << err;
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
  sf::test::removeFolder(dir);
}

// The shipped play scene played for a while: the customers and the player stay upright
// whether they stand or walk, and so do the bodies their models draw.
TEST(ShippedLook, PeopleStayUprightStandingAndWalking) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-upright-" + std::to_string(::getpid()))).string();
  LogCapture quiet;
  Engine engine;
  engine.random().setSeed(5);
  ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(engine.loadScene("Gameplay")));
  SceneView view;
  DrawList drawn;
  int walking = 0, standing = 0, torsos = 0;
  for (int f = 0; f < 60 * 150; ++f) {
    engine.frame(1.f / 60.f);
    view.collect(engine, drawn);
    if (f % 15) continue;
    for (SceneObject* o : engine.allObjects()) {
      if (!o->activeInHierarchy() || !(o->tag == "customer" || o->tag == "Player")) continue;
      const float speed = o->tag == "Player" ? 0.f : o->get<NavAgent>()->speed();
      (speed > 0.5f ? walking : standing)++;
      EXPECT_GT(o->up().y, 0.9999f) << o->key() << " leans at frame " << f;
      // The torso its model draws (the box of a torso's size over its feet) stands upright too.
      const Vec3 feet = o->getInChildren<MeshRenderer>()->object().position();
      for (const DrawInstance& d : drawn.of(Primitive::box)) {
        const Vec3 at = centreOf(d.model) - feet;
        if (glm::length(Vec2(at.x, at.z)) > 0.3f || glm::length(sizeOf(d.model) - Vec3(0.46f, 0.56f, 0.28f)) > 0.01f)
          continue;
        ++torsos;
        EXPECT_GT(glm::normalize(Vec3(d.model[1])).y, 0.9999f) << o->key() << "'s body leans at frame " << f;
      }
    }
  }
  EXPECT_GT(torsos, walking + standing - 20) << "the bodies drawn were not found";
  EXPECT_GT(walking, 50) << "hardly anyone walked";
  EXPECT_GT(standing, 100);
  sf::test::removeFolder(dir);
}

}  // namespace

#include "platform/render/particles.h"
#include "platform/services/device.h"
#include "platform/services/particles.h"

namespace {

// An effect with its look, alone in a scene of its own.
struct Sparks {
  Engine engine;
  Scene* scene = &engine.beginScene("sparks");
  SceneView view;
  DrawList drawn;
  ParticleEffect* fx = nullptr;
  ParticleRenderer* look = nullptr;
  SceneObject* o = nullptr;
  Sparks() {
    o = scene->create("fx");
    o->setPosition({2.f, 1.f, 3.f});
    fx = o->add<ParticleEffect>();
    fx->playOnActivation = false;
    fx->duration = 2.f;
    look = o->add<ParticleRenderer>();
    look->count = 10;
    look->lifetime = 1.f;
    look->speed = 2.f;
    look->spread = 30.f;
    look->gravity = 0.f;
    look->colors = {{1.f, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.f, 1.f}};
    engine.startScene();
  }
  const std::vector<DrawInstance>& boxes() {
    view.collect(engine, drawn);
    return drawn.receivers[size_t(Primitive::box)];
  }
  // Runs the effect on to `t` seconds in frames of `dt`.
  void to(double t, float dt) {
    while (engine.now() + 1e-6 < t) engine.frame(dt);
  }
};

// A burst throws all its particles at once, within the cone round the object's up and in the
// colours in turn; they fly out as they age and are gone after their lifetime; where they are
// depends on the effect's own clock, never on how the frames fell.
TEST(Particles, ABurstFliesOutInItsConeAndIsGoneAfterItsLifetime) {
  Sparks a;
  EXPECT_TRUE(a.boxes().empty()) << "nothing before it plays";
  a.fx->play();
  a.to(0.5, 1.f / 60);
  const std::vector<DrawInstance> half = a.boxes();
  ASSERT_EQ(half.size(), 10u);
  int red = 0;
  for (const DrawInstance& d : half) {
    const Vec3 out = centreOf(d.model) - a.o->position();
    const float along = glm::length(out);
    EXPECT_GT(along, 0.5f);
    EXPECT_LT(along, 1.5f);
    EXPECT_GT(out.y / along, std::cos(glm::radians(30.f)) - 1e-3f) << "outside its cone";
    red += d.colour.r > 0.5f;
    EXPECT_FLOAT_EQ(d.surface.z, 1.f) << "unlit";
  }
  EXPECT_EQ(red, 5);
  a.to(1.01, 1.f / 60);
  EXPECT_TRUE(a.boxes().empty()) << "gone after their lifetime";

  Sparks b;
  b.fx->play();
  b.to(0.5, 1.f / 20);
  const std::vector<DrawInstance> again = b.boxes();
  ASSERT_EQ(again.size(), half.size());
  for (size_t i = 0; i < half.size(); ++i)
    EXPECT_LT(glm::length(centreOf(again[i].model) - centreOf(half[i].model)), 1e-4f) << "another frame rate";
}

// A loop throws `count` a second, each living its lifetime, and keeps one stream however often
// it is played again; it stops at once; the quality below Medium halves it.
TEST(Particles, ALoopIsAStreamThatThinsAtLowQuality) {
  Sparks a;
  a.fx->loop = true;
  a.fx->play();
  a.to(0.55, 1.f / 60);
  EXPECT_EQ(a.boxes().size(), 6u) << "born at 0, 0.1 .. 0.5";
  a.to(2.55, 1.f / 60);
  EXPECT_EQ(a.boxes().size(), 10u) << "a lifetime's worth";
  a.fx->play();  // a pile collected piece by piece plays it again and again
  EXPECT_EQ(a.boxes().size(), 10u);
  auto quality = std::make_shared<HeadlessQualityLevels>();
  quality->setLevel(1);
  a.engine.setService<QualityLevels>(quality);
  EXPECT_EQ(a.boxes().size(), 5u);
  a.fx->stop();
  EXPECT_TRUE(a.boxes().empty());
}

// Every effect the play scene's behaviours play has a look, and played it draws its particles.
TEST(ShippedLook, EveryEffectOfThePlaySceneDrawsWhenItPlays) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-fx-" + std::to_string(::getpid()))).string();
  Engine engine;
  ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(engine.loadScene("Gameplay")));
  SceneView view;
  DrawList drawn;
  int effects = 0;
  for (SceneObject* o : engine.allObjects())
    for (ParticleEffect* fx : o->getAll<ParticleEffect>()) {
      SCOPED_TRACE(o->key());
      ++effects;
      EXPECT_NE(o->get<ParticleRenderer>(), nullptr) << "no look";
      for (SceneObject* up = o; up; up = up->parent()) up->setActive(true);
      fx->play();
      engine.frame(0.1f);
      view.collect(engine, drawn);
      const size_t playing = drawn.size();
      fx->stop();
      view.collect(engine, drawn);
      EXPECT_GT(playing, drawn.size()) << "draws nothing while it plays";
      o->setActive(false);
    }
  EXPECT_GE(effects, 5);
  sf::test::removeFolder(dir);
}

}  // namespace
