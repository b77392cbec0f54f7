// Camera-facing labels, see-through walls, panel closers, and the inventory grid panel driven
// through the pointer as a person would drag its slots.
// Index: Billboard and LookAtCamera; WallBlur; PanelCloser; the inventory grid panel; the
// carried goods; Bob.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "carriers/player.h"
#include "platform/data/loader.h"
#include "platform/data/registry.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/render/mesh.h"
#include "platform/services/animator.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"
#include "presentation/bob.h"
#include "presentation/camera_facing.h"
#include "presentation/carried_goods.h"
#include "presentation/display_inventory.h"
#include "presentation/wall_blur.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

// Expected values below are worked out from this step: 60 frames make one second. The wall fade
// test writes the 1/60 and the 60 out in its formula, so a change here has to be made there too.
constexpr float kFrame = 1.f / 60.f;

// Rounds each component to three decimals so that directions computed through rotations can be
// compared with EXPECT_EQ: a y of -0.99998 becomes -1 and an x of 0.00004 becomes 0.
Vec3 near(Vec3 v) { return glm::round(v * 1000.f) / 1000.f; }

// ------------------------------------------------------------------ Billboard, LookAtCamera

struct Facing : ::testing::Test {
  // The engine has to stand before the scene reference, which is initialised from it. Fixtures
  // derived from this one create their objects in the scene from their own member initialisers and
  // so rely on both being ready.
  Engine e;
  Scene& s = e.beginScene("t");
  bool started = false;
  // Starts the scene on the first call and does nothing afterwards, so a test that loops over
  // cases can call it in every pass.
  void start() {
    if (!started) e.startScene();
    started = true;
  }
};

TEST_F(Facing, ABillboardCopiesTheCamerasFacingAndLiesFlatUnderOneLookingDown) {
  SceneObject* cam = s.create("cam");
  cam->setPosition({0, 10, -10});
  cam->setEuler({45, 30, 0});
  SceneObject* label = s.create("label");
  label->setPosition({3, 1, 2});
  label->add<Billboard>()->_camera = cam;
  e.startScene();
  e.frame(kFrame);
  // The camera sits at (0, 10, -10) and the label at (3, 1, 2), so the line between them, along
  // (3, -9, 12), is not the camera's forward direction. A label that turned towards the camera
  // instead of copying its facing would fail here.
  EXPECT_EQ(near(label->forward()), near(cam->forward())) << "it faces the way the camera looks, not at it";
  EXPECT_GT(label->up().y, 0.f);

  cam->setEuler({90, 0, 0});
  e.frame(kFrame);
  EXPECT_EQ(near(label->forward()), Vec3(0, -1, 0)) << "flat on its back under a camera looking down";

  e.destroy(cam);  // a camera gone leaves the label as it was
  e.frame(kFrame);
  EXPECT_EQ(near(label->forward()), Vec3(0, -1, 0));
}

// A designer file sets the camera of a label; "_camera" is the field, not a note.
TEST(FacingFromFiles, ABillboardsCameraComesFromTheDesignerFile) {
  test::TempFolder data;
  const std::string dir = data.path + "/assets";
  std::filesystem::create_directories(dir + "/scenes");
  // The stream is a temporary that closes at the end of the statement, so the whole file is on
  // disk before the engine is asked to load it.
  std::ofstream(dir + "/scenes/Signs.json") << R"({"objects": [
      {"id": "cam", "rotation": [60, 20, 0]},
      {"id": "sign", "components": [{"type": "Billboard", "fields": {"_camera": "#cam", "_why": "a note"}}]}]})";
  Engine e;
  registerSceneFiles(e, dir);
  ASSERT_TRUE(succeeded(e.loadScene("Signs")));
  SceneObject* sign = e.scene()->findByKey("sign");
  EXPECT_EQ(sign->get<Billboard>()->_camera.get(), e.scene()->findByKey("cam"));
  e.frame(kFrame);
  EXPECT_EQ(near(sign->forward()), near(e.scene()->findByKey("cam")->forward()));
}

struct CameraFacing : Facing {
  LogCapture quiet;  // the game manager's own start-up lines
  SceneObject *mainCam = s.create("mainCam"), *otherCam = s.create("otherCam");
  // Members are initialised in order of declaration, so the log capture above is already in place
  // when the game manager is added. The two cameras are handed over in SetUp, before a test starts
  // the scene.
  GameManager* gm = s.create("gm")->add<GameManager>();
  void SetUp() override {
    mainCam->setPosition({0, 10, -10});
    otherCam->setPosition({10, 3, 0});
    gm->mainCam = mainCam;
    gm->otherCam = otherCam;
  }
};

TEST_F(CameraFacing, LookAtCameraTurnsOnlyAboutTheVerticalKeepingTiltAndRoll) {
  // The expected yaw is the heading from the sign, at the origin, to the camera, measured from +z
  // towards +x. A camera at (0, 10, -10) lies along -z and gives 180, one at (10, 3, 0) lies along
  // +x and gives 90, and (-5, 0, 5) gives -45, written as 315. The camera's height plays no part.
  struct Case {
    bool upgrade;
    Vec3 camAt;
    float yaw;
  } cases[] = {{false, {0, 10, -10}, 180.f}, {true, {10, 3, 0}, 90.f}, {false, {-5, 0, 5}, 315.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    (c.upgrade ? otherCam : mainCam)->setPosition(c.camAt);
    SceneObject* sign = s.create("sign");
    // The component picks its camera when it is activated, so the sign stays off until
    // upgradeCamTarget has been set. Setting the flag on an active sign would leave it with the
    // camera chosen before.
    sign->setActive(false);
    sign->setEuler({20, 0, 10});
    sign->add<LookAtCamera>()->upgradeCamTarget = c.upgrade;
    sign->setActive(true);
    start();
    e.frame(kFrame);
    const Vec3 eu = sign->euler();
    EXPECT_NEAR(eu.x, 20, 0.01);
    EXPECT_NEAR(eu.y, c.yaw, 0.01);
    EXPECT_NEAR(eu.z, 10, 0.01);
    e.destroy(sign);
  }
}

TEST_F(CameraFacing, TheCameraIsChosenAtEachActivationAndAMissingOneSkips) {
  SceneObject* sign = s.create("sign");
  LookAtCamera* look = sign->add<LookAtCamera>();
  e.startScene();
  EXPECT_EQ(look->target.get(), mainCam);
  sign->setActive(false);
  look->upgradeCamTarget = true;
  sign->setActive(true);
  EXPECT_EQ(look->target.get(), otherCam) << "reactivated, it follows the camera chosen now";

  // Straight above: tilt and roll kept, the yaw of the degenerate look rotation taken.
  sign->setEuler({15, 70, 5});
  otherCam->setPosition(sign->position() + Vec3(0, 6, 0));
  e.frame(kFrame);
  EXPECT_NEAR(sign->euler().x, 15, 0.01);
  EXPECT_NEAR(sign->euler().z, 5, 0.01);
  EXPECT_TRUE(std::isfinite(sign->euler().y));

  e.destroy(otherCam);
  e.frame(kFrame);  // the camera went: nothing to face, nothing breaks
  gm->otherCam = nullptr;
  // Going off and on makes the component choose again, this time from a manager whose otherCam is
  // null. The result has to be a null target, not the camera it followed earlier.
  sign->setActive(false);
  sign->setActive(true);
  EXPECT_EQ(look->target.get(), nullptr);
  e.frame(kFrame);

  e.destroy(&gm->object());
  e.frame(kFrame);
  ASSERT_EQ(GameManager::instance, nullptr);
  sign->setActive(false);
  sign->setActive(true);  // no game manager: no camera
  EXPECT_EQ(look->target.get(), nullptr);
}

// ------------------------------------------------------------------ WallBlur

struct Wall : ::testing::Test {
  Engine e;
  Scene& s = e.beginScene("t");
  Material normal, seeThrough, shutterNormal;
  SceneObject* wall = s.create("wall");
  WallBlur* blur = wall->add<WallBlur>();
  SceneObject* player = s.create("player");
  MeshRenderer* shutter = s.create("shutter")->add<MeshRenderer>();
  bool started = false;

  void SetUp() override {
    normal.color = {0.6f, 0.6f, 0.6f, 1.f};
    seeThrough.color = {0.7f, 0.8f, 0.9f, 1.f};
    auto* c = wall->add<Collider>();
    c->isTrigger = true;
    c->size = {4, 3, 4};
    player->tag = "Player";
    player->add<Collider>()->size = {0.5f, 1.f, 0.5f};
    // The trigger box is 4 wide and centred on the wall, so it reaches 2 units along x. With the
    // player's half width of 0.25, x = 20 is well clear of it.
    player->setPosition({20, 0, 0});  // outside
    blur->matorignal = &normal;
    blur->transparentMat = &seeThrough;
    blur->shutterrend = shutter;
    blur->shutterMat = &shutterNormal;
    shutter->material = &shutterNormal;
  }
  MeshRenderer* piece() {
    MeshRenderer* r = s.create("piece")->add<MeshRenderer>();
    r->material = &normal;
    blur->rend.push_back(r);
    return r;
  }
  // In, until the volume has seen the player stay; the fade then starts from full alpha.
  void enter() {
    player->setPosition({0, 0, 0});
    for (int i = 0; i < 10 && !blur->blur; ++i) e.frame(kFrame);
    // A failed ASSERT returns from this helper but not from the test that called it; the test
    // carries on with its own checks.
    ASSERT_TRUE(blur->blur);
    // The frames spent waiting for the flag may already have moved the alpha. Resetting it makes
    // the frame counts in the tests start from a known value.
    blur->transparency = 1.f;
  }
};

TEST_F(Wall, OneSecondInsideFadesTheSharedAlphaOncePerPieceAFrame) {
  for (int pieces : {1, 2}) {
    SCOPED_TRACE(pieces);
    // The second pass reuses the same wall, so the first pass is undone: its pieces leave the list
    // and the player steps out for a few frames, which makes the next enter() a new entry.
    blur->rend.clear();
    player->setPosition({20, 0, 0});
    e.frames(3);
    std::vector<MeshRenderer*> rs;
    for (int i = 0; i < pieces; ++i) rs.push_back(piece());
    if (!started) e.startScene();
    started = true;
    enter();
    e.frames(60);
    // Each piece eases the one shared alpha towards 0.5 by 1/60 of the remaining gap per frame, so
    // the gap shrinks by 59/60 each time. One piece gives 60 steps and an alpha of about 0.682;
    // two pieces give 120 steps and about 0.567. Two pieces therefore fade faster than one.
    const double expected = 0.5 + 0.5 * std::pow(1.0 - 1.0 / 60.0, 60.0 * pieces);
    EXPECT_NEAR(blur->transparency, expected, 0.002);
    EXPECT_NEAR(seeThrough.color.a, expected, 0.002);
    EXPECT_EQ(seeThrough.color.r, 0.7f) << "only the alpha moves";
    for (MeshRenderer* r : rs) EXPECT_EQ(r->material, &seeThrough);
    EXPECT_EQ(shutter->material, &seeThrough);
  }
}

TEST_F(Wall, LeavingPutsTheNormalMaterialsBackAtOnceWhileTheAlphaEasesBack) {
  MeshRenderer* r = piece();
  e.startScene();
  enter();
  e.frames(30);
  const float faded = blur->transparency;
  player->setPosition({20, 0, 0});
  for (int i = 0; i < 10 && blur->blur; ++i) e.frame(kFrame);
  ASSERT_FALSE(blur->blur);
  EXPECT_EQ(r->material, &normal);
  EXPECT_EQ(shutter->material, &shutterNormal);
  EXPECT_GT(blur->transparency, faded);
  EXPECT_LT(blur->transparency, 1.f) << "the shared alpha eases back";
  // Thirty frames of fading leave a gap of about 0.2 to full alpha. At the fading rate some 0.003
  // of it would remain after these 240 frames, so the 0.001 tolerance calls for a quicker return
  // than the way in.
  e.frames(240);
  EXPECT_NEAR(seeThrough.color.a, 1.f, 1e-3);

  // A quick return starts from where the last fade left the material.
  enter();
  blur->transparency = 0.8f;
  e.frame(kFrame);
  // One step from 0.8 covers 1/60 of the 0.3 left to go, which gives 0.795. Had the wall restarted
  // from full alpha, the result would be about 0.992.
  EXPECT_NEAR(blur->transparency, 0.8f + (0.5f - 0.8f) * kFrame, 1e-4);
}

TEST_F(Wall, APlayerSwitchedOffInsideCountsAsGone) {
  MeshRenderer* r = piece();
  e.startScene();
  enter();
  e.frames(5);
  // The player keeps its position inside the box, so it is being switched off, not distance, that
  // has to end the blur, and one frame has to be enough for it.
  player->setActive(false);
  e.frame(kFrame);
  EXPECT_FALSE(blur->blur);
  EXPECT_EQ(r->material, &normal);
}

TEST_F(Wall, NoPiecesNoChangeAndMissingPartsAreSkipped) {
  e.startScene();
  enter();
  e.frames(30);
  EXPECT_EQ(shutter->material, &shutterNormal) << "an empty wall does not touch its shutter";
  // The easing step runs once per piece, so with an empty list it never runs and the alpha stays
  // exactly 1, even though the wall knows the player is inside.
  EXPECT_EQ(seeThrough.color.a, 1.f);

  MeshRenderer* r = piece();
  blur->shutterrend = nullptr;
  blur->transparentMat = nullptr;
  e.frames(5);  // no shutter, no see-through material: the piece keeps what it wears
  EXPECT_EQ(r->material, &normal);
  // Nothing in this test takes the piece out of blur->rend, so the frames that follow have to get
  // past an entry whose object is gone.
  e.destroy(r->object().parent() ? r->object().parent() : &r->object());
  e.frames(2);  // a piece destroyed is left out
}

TEST(PanelCloser, DeactivatingItClosesItsPanelsInOrder) {
  Engine e;
  Scene& s = e.beginScene("t");
  SceneObject* closer = s.create("closer");
  auto* ui = closer->add<UpgradationUiFalse>();
  SceneObject *a = s.create("a"), *b = s.create("b");
  // The null stands between the two panels on purpose: b is closed too, so an empty entry is
  // passed over and does not end the walk through the list.
  ui->offobjs = {a, nullptr, b};
  SceneObject* empty = s.create("empty");
  empty->add<UpgradationUiFalse>();
  e.startScene();
  closer->setActive(false);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  empty->setActive(false);  // nothing to close
  EXPECT_FALSE(empty->activeSelf());
}

// ------------------------------------------------------------------ the inventory grid panel

// A panel of eight 50 x 50 slots in three columns over a container of eight slots, placed from
// designer files as the game places its own.
struct Grid : ::testing::Test {
  // The folder comes first because the asset path and the engine are built from it, and the
  // pointer comes after the engine it refers to. Reordering these members would use them before
  // they exist.
  test::TempFolder data;
  std::string assets = data.path + "/assets";
  std::unique_ptr<Engine> e = test::makeEngine(data.path);
  DisplayInventory* panel = nullptr;
  InventoryObject* bag = nullptr;
  PointerDispatcher pointer{*e};

  static void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }
  void SetUp() override {
      write(assets + "/items/toy.json", R"({"type": "DefaultObject", "fields": {"name": "Toy", "uiDisplay": "toys"}})");
    write(assets + "/items/ball.json", R"({"type": "DefaultObject", "fields": {"name": "Ball", "uiDisplay": "ball"}})");
    // An item's place in this list is the id the tests use: toy.json is 0 and ball.json is 1,
    // matching the names chosen in put(). An id of -1 marks an empty slot.
    write(assets + "/items/db.json", R"({"type": "ItemDatabaseObject", "fields": {"Items": ["@items/toy.json", "@items/ball.json"]}})");
    std::string slots;
    for (int i = 0; i < 8; ++i) slots += std::string(i ? "," : "") + R"({"ID": -1, "item": null, "amount": 0})";
    write(assets + "/inventory/bag.json", R"({"type": "InventoryObject", "fields": {"savePath": "/bag.save",
      "database": "@items/db.json", "Container": {"Items": [)" + slots + "]}}}");
    // The order of the slot's children matters: picture() takes the first child as the icon, while
    // the amount is found by searching the children for a Text. The start and spacing fields are
    // the numbers from which the expected slot positions are worked out.
    write(assets + "/scenes/Panel.json", R"({
      "templates": {"Slot": {"id": "slot", "components": [
          {"type": "RectTransform", "fields": {"size": [50, 50]}}, {"type": "Image"}, {"type": "PointerEventTrigger"}],
        "children": [
          {"id": "icon", "components": [{"type": "RectTransform", "fields": {"size": [40, 40]}}, {"type": "Image"}]},
          {"id": "frame", "children": [{"id": "amount", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]}},
      "objects": [{"id": "hud", "children": [{"id": "panel", "position": [500, 500, 0], "components": [
        {"type": "RectTransform", "fields": {"size": [400, 400]}},
        {"type": "DisplayInventory", "fields": {"inventoryPrefab": "Slot", "inventory": "@inventory/bag.json",
          "X_START": 10, "Y_START": 100, "X_SPACE_BETWEEN_ITEM": 60, "NUMBER_OF_COLUMN": 3, "Y_SPACE_BETWEEN_ITEMS": 70}}]}]}]})");
    registerSceneFiles(*e, assets);
    ASSERT_TRUE(succeeded(e->loadScene("Panel")));
    panel = e->scene()->findByKey("panel")->get<DisplayInventory>();
    bag = panel->inventory;
    ASSERT_NE(bag, nullptr);
    e->frame(kFrame);
  }
  SceneObject* widget(int i) const { return panel->itemsDisplayed.at(size_t(i)).first; }
  // This is the scene position the pointer needs, not the position within the panel. Slot 4 is at
  // (70, 30) in a panel placed at (500, 500), so it is reached at (570, 530).
  Vec2 at(int i) const { return Vec2(widget(i)->position()); }
  InventorySlot& slot(int i) { return *bag->slots()[size_t(i)]; }
  // Writes straight to the container slot, past the panel and the pointer. The panel shows the
  // change once a frame has run.
  void put(int i, int id, int amount) {
    Item it;
    it.Id = id;
    it.Name = id == 0 ? "Toy" : "Ball";
    UpdateSlot(slot(i), id, std::make_shared<Item>(it), amount);
  }
  // The pointer is pressed first and then moved in two steps with a frame after each, so the panel
  // sees a drag and not a click. It reaches the end point before the release, because the drop
  // depends on what is under the pointer by then.
  void drag(Vec2 from, Vec2 to) {
    pointer.move(from);
    pointer.press(from);
    e->frame(kFrame);
    pointer.move((from + to) * 0.5f);
    e->frame(kFrame);
    pointer.move(to);
    e->frame(kFrame);
    pointer.release(to);
    e->frame(kFrame);
  }
  // Searches every object of the engine, since the picture hangs beside the panel and not under
  // it. Destroyed objects are left out because the list may still hold them.
  int dragImages() const {
    int n = 0;
    for (SceneObject* o : e->allObjects())
      if (o->name == "drag" && !o->destroyed()) ++n;
    return n;
  }
  std::string amountText(int i) const { return widget(i)->getInChildren<Text>(true)->text; }
  Image* picture(int i) const { return widget(i)->children().front()->get<Image>(); }
};

TEST_F(Grid, SlotsAreLaidOutInRowsGoingDown) {
  ASSERT_EQ(panel->itemsDisplayed.size(), 8u);
  struct Case {
    // Column is i % 3 and row is i / 3, giving x = 10 + 60 * column and y = 100 - 70 * row. Slot 7
    // is column 1, row 2, so it lies at (70, -40).
    int i;
    Vec3 local;
  } cases[] = {{0, {10, 100, 0}}, {2, {130, 100, 0}}, {3, {10, 30, 0}}, {4, {70, 30, 0}}, {7, {70, -40, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(panel->GetPosition(c.i), c.local) << c.i;
    EXPECT_EQ(widget(c.i)->localPosition(), c.local) << c.i;
    EXPECT_EQ(widget(c.i)->parent(), &panel->object());
    EXPECT_EQ(panel->itemsDisplayed[size_t(c.i)].second, bag->slots()[size_t(c.i)]);
  }
  LogCapture log;
  // With one column every slot starts its own row, so slot 4 lands at y = 100 - 280 = -180. Taken
  // literally, a zero would be a division by zero in the row and column arithmetic.
  panel->NUMBER_OF_COLUMN = 0;
  EXPECT_EQ(panel->GetPosition(4), Vec3(10, 100 - 70 * 4, 0)) << "fewer than one column is one column";
  panel->GetPosition(5);
  EXPECT_EQ(log.errors().size(), 1u) << "said once";
}

TEST_F(Grid, EverySlotShowsItsPictureAndAmountEachFrame) {
  put(0, 0, 1);
  put(1, 1, 1234);
  // An amount of 0 with a valid id still prints its number. What blanks a slot is the id of -1,
  // and what hides the number of a filled one is an amount of exactly one.
  put(2, 0, 0);
  e->frame(kFrame);
  EXPECT_EQ(amountText(0), "") << "one shows no number";
  EXPECT_EQ(amountText(1), "1,234");
  EXPECT_EQ(amountText(2), "0");
  EXPECT_EQ(picture(0)->sprite, "toys");
  EXPECT_EQ(picture(1)->sprite, "ball");
  EXPECT_EQ(picture(1)->color, Colour(1, 1, 1, 1));
  EXPECT_EQ(picture(3)->sprite, "");
  EXPECT_EQ(picture(3)->color.a, 0.f) << "an empty slot shows nothing";
  EXPECT_EQ(amountText(3), "");
  UpdateSlot(slot(1), -1, nullptr, 0);
  e->frame(kFrame);
  EXPECT_EQ(amountText(1), "");
  EXPECT_EQ(picture(1)->color.a, 0.f) << "a slot emptied is cleared";
}

TEST_F(Grid, DraggingOntoAnotherSlotSwapsTheTwoAndSaves) {
  put(0, 0, 5);
  put(4, 1, 2);
  pointer.move(at(0));
  pointer.press(at(0));
  e->frame(kFrame);
  pointer.move(at(0) + Vec2(30, -30));
  e->frame(kFrame);
  ASSERT_EQ(dragImages(), 1);
  SceneObject* img = panel->mouseItem.obj;
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->parent(), panel->object().parent());
  EXPECT_EQ(img->get<RectTransform>()->size, Vec2(50, 50));
  EXPECT_EQ(img->get<Image>()->sprite, "toys");
  // The picture lies right under the pointer while dragging. If it took part in pointer hits it
  // would cover the slot below, and the hoverObj check further down would not find slot 4.
  EXPECT_FALSE(img->get<Image>()->raycastTarget);
  EXPECT_EQ(Vec2(img->position()), at(0) + Vec2(30, -30)) << "the picture follows the pointer";
  EXPECT_EQ(panel->mouseItem.item, bag->slots()[0]);
  pointer.move(at(4));
  e->frame(kFrame);
  EXPECT_EQ(panel->mouseItem.hoverObj.get(), widget(4)) << "the picture does not hide the slot under it";
  pointer.release(at(4));
  e->frame(kFrame);
  EXPECT_EQ(slot(0).ID, 1);
  EXPECT_EQ(slot(0).amount, 2);
  EXPECT_EQ(slot(4).ID, 0);
  EXPECT_EQ(slot(4).amount, 5);
  EXPECT_EQ(dragImages(), 0);
  EXPECT_EQ(panel->mouseItem.item, nullptr);
  // The temporary folder starts without a save file, so its presence shows that this move wrote
  // it.
  EXPECT_TRUE(save::fileExists(data.file("/bag.save"))) << "a move is saved";

  // An empty slot drags a picture-less square and still swaps.
  pointer.move(at(7));
  pointer.press(at(7));
  e->frame(kFrame);
  pointer.move(at(7) + Vec2(20, 0));
  e->frame(kFrame);
  ASSERT_NE(panel->mouseItem.obj.get(), nullptr);
  EXPECT_EQ(panel->mouseItem.obj->get<Image>(), nullptr);
  pointer.move(at(0));
  // No frame runs between the last move and this release, so the hovered slot has to be current as
  // soon as the pointer moves.
  pointer.release(at(0));
  e->frame(kFrame);
  EXPECT_EQ(slot(7).ID, 1);
  EXPECT_EQ(slot(0).ID, -1);

  // A drop on its own slot leaves it as it was.
  drag(at(4), at(4) + Vec2(12, 12));
  EXPECT_EQ(slot(4).ID, 0);
  EXPECT_EQ(slot(4).amount, 5);
}

TEST_F(Grid, DroppingOutsideTakesOneUnitFromEverySlotOfTheItemNeverBelowNone) {
  put(0, 0, 3);
  put(1, 0, 0);
  put(2, 1, 4);
  // The point (900, 900) is far from all slots, which lie between (510, 460) and (630, 600). Slots
  // 0 and 1 hold the same item, so both are asked to give a unit: 3 becomes 2 and 0 stays 0, while
  // slot 2 holds the other item and keeps its 4.
  drag(at(0), {900, 900});
  EXPECT_EQ(slot(0).amount, 2);
  EXPECT_EQ(slot(1).amount, 0) << "an amount never goes below none";
  EXPECT_EQ(slot(2).amount, 4);
  EXPECT_TRUE(save::fileExists(data.file("/bag.save"))) << "a removal is saved";
  EXPECT_EQ(dragImages(), 0);

  drag(at(5), {900, 900});  // an empty slot dropped outside changes nothing
  EXPECT_EQ(slot(5).ID, -1);
  EXPECT_EQ(slot(0).amount, 2);
}

TEST_F(Grid, APanelSwitchedOffMidDragTakesItsPictureAway) {
  put(0, 0, 3);
  pointer.move(at(0));
  pointer.press(at(0));
  e->frame(kFrame);
  pointer.move(at(0) + Vec2(40, 0));
  e->frame(kFrame);
  ASSERT_EQ(dragImages(), 1);
  panel->object().setActive(false);
  e->frame(kFrame);
  EXPECT_EQ(dragImages(), 0);
  // Without the switch-off this release would be a drop outside and take the amount from 3 to 2.
  pointer.release({900, 900});
  e->frame(kFrame);
  EXPECT_EQ(slot(0).amount, 3) << "the drop of a closed panel takes nothing";
}

// ------------------------------------------------------------------ carried goods

TEST(CarriedGoodsPanel, ShowsThePileAndWhatItTakesAwayLeavesThePile) {
  Engine e;
  Scene& s = e.beginScene("t");
  DefaultObject toy, pizza;
  toy.name = "Toy";
  toy.Id = 1;
  pizza.name = "Pizza";
  pizza.Id = 2;
  InventoryObject bag;
  bag.Container.Items = std::vector<Ref<InventorySlot>>{std::make_shared<InventorySlot>(), std::make_shared<InventorySlot>()};
  SceneObject* p = s.create("player");
  Player* player = p->add<Player>();
  Animator* anim = p->add<Animator>();
  for (int i = 0; i < 4; ++i) {
    SceneObject* v = s.create("c" + std::to_string(i), p);
    v->setActive(false);
    player->pickedobjs.push_back(v);
  }
  auto* carried = s.create("carried")->add<CarriedGoods>();
  carried->inventory = &bag;
  carried->goods = {{StackTpye::toys, &toy}, {StackTpye::pizza, &pizza}};
  e.startScene();

  player->pickedObjType = player->previousPickedType = StackTpye::toys;
  player->pickedCapcity = 3;
  // The count and the visible objects have to agree: a pile of three shows the first three entries
  // of pickedobjs.
  for (int i = 0; i < 3; ++i) player->pickedobjs[size_t(i)]->setActive(true);
  anim->setBool("pick", true);
  e.frame(kFrame);
  EXPECT_EQ(bag.slots()[0]->ID, 1);
  EXPECT_EQ(bag.slots()[0]->amount, 3);

  // Moved to the second slot by the panel, it stays there as the pile changes.
  InventoryObject::MoveItem(*bag.slots()[0], *bag.slots()[1]);
  player->pickedCapcity = 2;
  player->pickedobjs[2]->setActive(false);
  e.frame(kFrame);
  EXPECT_EQ(bag.slots()[1]->amount, 2);
  EXPECT_EQ(bag.slots()[0]->ID, -1);

  // One unit taken out in the panel is one unit less on the back.
  RemoveAmount(*bag.slots()[1], 1);
  e.frame(kFrame);
  EXPECT_EQ(player->pickedCapcity, 1);
  EXPECT_FALSE(player->pickedobjs[1]->activeSelf());
  EXPECT_EQ(bag.slots()[1]->amount, 1);
  RemoveAmount(*bag.slots()[1], 1);
  e.frame(kFrame);
  EXPECT_EQ(player->pickedCapcity, 0);
  EXPECT_EQ(player->pickedObjType, StackTpye::none);
  EXPECT_FALSE(anim->getBool("pick"));
  EXPECT_EQ(bag.slots()[1]->ID, -1) << "nothing carried, nothing shown";
}

}  // namespace

// ------------------------------------------------------------------ Bob

TEST(Highlight, ABobFloatsAboutWhereItWasPlacedAndStartsAgainWhereItIsMoved) {
  Engine e;
  Scene& s = e.beginScene("t");
  SceneObject* arrow = s.create("arrow");
  arrow->setLocalPosition({2, 1, 3});
  Bob* b = arrow->add<Bob>();
  b->height = 0.5f;
  b->period = 1.f;
  b->spin = 90.f;
  b->pulse = 0.2f;
  e.startScene();
  // The starting values lie outside the range the arrow can reach, apart from the scale's, so the
  // first frame replaces them.
  float top = 0, bottom = 10, widest = 0;
  // Sixty frames are one full period of one second, so both extremes are met: 1 + 0.5 and 1 - 0.5
  // in height, and 1 + 0.2 in scale.
  for (int i = 0; i < 60; ++i) {
    e.frame(kFrame);
    top = std::max(top, arrow->localPosition().y);
    bottom = std::min(bottom, arrow->localPosition().y);
    widest = std::max(widest, arrow->localScale().x);
    EXPECT_FLOAT_EQ(arrow->localPosition().x, 2.f);
  }
  EXPECT_NEAR(top, 1.5f, 0.01f);
  EXPECT_NEAR(bottom, 0.5f, 0.01f);
  EXPECT_NEAR(widest, 1.2f, 0.01f);
  EXPECT_NEAR(arrow->localPosition().y, 1.f, 0.02f) << "a whole period ends where it began";
  // Adding 360 before the remainder brings a negative reading into range: -270 counts as 90.
  EXPECT_NEAR(std::fmod(arrow->euler().y + 360.f, 360.f), 90.f, 1.f) << "a quarter turn in a second";

  // Switched off, moved to the next target and on again: it floats about the new place.
  arrow->setActive(false);
  arrow->setLocalPosition({-4, 2, 0});
  arrow->setActive(true);
  // Thirty frames are half a period, when the arrow passes through its middle height again. That
  // height has to be the new 2, not the 1 it floated about before.
  for (int i = 0; i < 30; ++i) e.frame(kFrame);
  EXPECT_NEAR(arrow->localPosition().y, 2.f, 0.02f);
  EXPECT_FLOAT_EQ(arrow->localPosition().x, -4.f);

  b->period = 0;  // holds still instead of dividing by nothing
  e.frame(kFrame);
  const Vec3 held = arrow->localPosition();
  e.frame(kFrame);
  EXPECT_EQ(arrow->localPosition(), held);
}
