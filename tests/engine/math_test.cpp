#include <gtest/gtest.h>

#include "platform/engine/engine.h"

using namespace sf;

namespace {

void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerRoundTripsAndYawTurnsForward) {
  for (Vec3 e : {Vec3(10, 20, 30), Vec3(0, 270, 0), Vec3(350, 45, 5), Vec3(80, 190, 300)})
    expectNear(toEuler(fromEuler(e)), e);
  expectNear(fromEuler({0, 90, 0}) * kForward, kRight);
  expectNear(fromEuler({-90, 0, 0}) * kForward, kUp);
}

TEST(MathTest, LookRotationAndInterpolation) {
  expectNear(lookRotation({3, 0, 0}) * kForward, kRight);
  expectNear(lookRotation({0, 0, -2}) * kForward, -kForward);
  expectNear(lookRotation({0, 5, 0}) * kForward, kUp);  // straight up still gives a rotation
  const Quat a = identityRotation(), b = fromEuler({0, 90, 0});
  expectNear(nlerp(a, b, 0.5f) * kForward, glm::normalize(Vec3(1, 0, 1)));
  expectNear(nlerp(a, b, 1.f) * kForward, kRight);
  expectNear(moveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
  expectNear(moveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
}

TEST(MathTest, WorldTransformsThroughParents) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* p = s.create("p");
  p->setPosition({10, 0, 0});
  p->setEuler({0, 90, 0});
  p->setLocalScale({2, 2, 2});
  SceneObject* c = s.create("c", p);
  c->setLocalPosition({0, 0, 1});
  engine.startScene();
  expectNear(c->position(), {12, 0, 0});
  expectNear(c->forward(), kRight);
  c->setPosition({10, 4, 0});
  expectNear(c->localPosition(), {0, 2, 0});
  c->setParent(nullptr);
  expectNear(c->position(), {10, 4, 0});
  expectNear(c->lossyScale(), {2, 2, 2});
}

// World values are cached on the transform's version: every move of an object or of any
// object above it, and every change of parent, shows at once in everything below.
TEST(MathTest, CachedWorldValuesFollowEveryMoveAbove) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* a = s.create("a");
  SceneObject* b = s.create("b", a);
  SceneObject* c = s.create("c", b);
  c->setLocalPosition({0, 0, 1});
  engine.startScene();
  expectNear(c->position(), {0, 0, 1});
  expectNear(c->forward(), kForward);
  const uint64_t v = c->transformVersion();
  a->setLocalPosition({5, 0, 0});
  EXPECT_GT(c->transformVersion(), v);
  expectNear(c->position(), {5, 0, 1});
  b->setLocalEuler({0, 90, 0});
  expectNear(c->position(), {6, 0, 0});
  expectNear(c->forward(), kRight);
  a->setLocalScale({3, 3, 3});
  expectNear(c->lossyScale(), {3, 3, 3});
  expectNear(c->position(), {8, 0, 0});
  SceneObject* d = s.create("d");
  d->setPosition({0, 7, 0});
  c->setParent(d, false);
  expectNear(c->position(), {0, 7, 1});
  expectNear(c->forward(), kForward);
  expectNear(c->lossyScale(), {1, 1, 1});
  // Reading never bumps the version; only moves do.
  const uint64_t w = c->transformVersion();
  (void)c->position();
  (void)c->rotation();
  EXPECT_EQ(c->transformVersion(), w);
  b->setLocalPosition({1, 1, 1});  // no longer above c
  EXPECT_EQ(c->transformVersion(), w);
  // Setting the pose an object has is no move; the least change is one.
  d->setPosition(d->position());
  d->setLocalRotation(d->localRotation());
  d->setLocalScale(d->localScale());
  c->setPose(c->position(), c->rotation());
  EXPECT_EQ(c->transformVersion(), w);
  d->setLocalPosition(d->localPosition() + Vec3(0, 0, 1e-6f));
  EXPECT_GT(c->transformVersion(), w);
  expectNear(c->position(), {0, 7, 1});
  const uint64_t x = c->transformVersion();
  c->setLocalRotation(Quat(-1.f, 0.f, 0.f, 0.f) * c->localRotation());  // the same turn, other signs
  EXPECT_GT(c->transformVersion(), x);
}

}  // namespace
