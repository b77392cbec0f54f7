/*
 * Exercises the address opener, the headless services, input and the save warning without a real
 * device. Nothing here waits on a clock: input moves on when a test calls Engine::frame, and the
 * save warning gets the time in seconds as an argument. Order matters within a test, since later
 * checks build on keys still held or warnings already shown. Each test makes its own objects, so
 * the tests do not depend on one another.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/device.h"
#include "platform/services/headless.h"
#include "platform/services/input.h"
#include "platform/services/preferences.h"
#include "platform/save/file_io.h"
#include "platform/services/save_warning.h"

using namespace sf;

TEST(AddressOpener, OpensOnlyHttpAndHttpsAddresses) {
  struct Case {
    std::string address;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.org/privacy", true},
      {"http://example.org", true},
      {"HTTPS://Example.org/a?b=c#d", true},
      {"https://example.org:8080/path", true},
      {"ftp://example.org/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"market://details?id=x", false},
      {"https://", false},
      {"https:///path", false},
      {"http:example.org", false},
      {" https://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--rm", false},
      {"https://example.org/\"quoted\"", false},
      {"", false},
  };
  RecordingAddressOpener opener;
  for (const Case& c : cases) {
    // A new capture for each address, so the count below covers that address alone.
    LogCapture log;
    EXPECT_EQ(opener.open(c.address), c.opened) << c.address;
    EXPECT_EQ(log.errors().size(), c.opened ? 0u : 1u) << c.address;
    if (!c.opened) {
      // EXPECT does not stop the test, so this ASSERT is what guards the access to element 0.
      ASSERT_FALSE(log.errors().empty());
      EXPECT_NE(log.errors()[0].find("only http and https addresses are opened"), std::string::npos);
      EXPECT_EQ(log.errors()[0].find('\n'), std::string::npos) << "control characters reach the log";
    }
  }
  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (c.opened) expected.push_back(c.address);
  EXPECT_EQ(opener.opened, expected);
}

TEST(HeadlessServices, KeepTheirState) {
  Engine engine;
  installHeadlessServices(engine, nullptr);
  // The cast is unchecked and holds only because installHeadlessServices has put the headless kind
  // in place.
  auto* haptics = static_cast<HeadlessHaptics*>(engine.service<Haptics>());
  haptics->pulse(0.25f, 0.7f);
  // Values are clamped to 0..1, so 2 becomes 1 and -1 becomes 0, and the pulse still counts.
  haptics->pulse(2.f, -1.f);
  EXPECT_EQ(haptics->count(), 2);
  EXPECT_FLOAT_EQ(haptics->last().intensity, 1.f);
  EXPECT_FLOAT_EQ(haptics->last().sharpness, 0.f);

  QualityLevels* q = engine.service<QualityLevels>();
  q->setLevel(3);
  EXPECT_EQ(q->level(), 3);
  q->setLevel(99);
  EXPECT_EQ(q->level(), int(q->names().size()) - 1);
  q->setLevel(-4);
  EXPECT_EQ(q->level(), 0);

  engine.service<ScreenSleep>()->setTimeout(ScreenSleep::kNever);
  EXPECT_EQ(engine.service<ScreenSleep>()->timeout(), ScreenSleep::kNever);
  engine.service<CursorLock>()->setMode(CursorLockMode::locked);
  EXPECT_EQ(engine.service<CursorLock>()->mode(), CursorLockMode::locked);

  auto* toast = static_cast<HeadlessToast*>(engine.service<Toast>());
  // The count covers all 100 messages, while the list stops at kKept with the newest at the back.
  for (int i = 0; i < 100; ++i) toast->show(fmt::format("m{}", i));
  EXPECT_EQ(toast->count(), 100);
  EXPECT_EQ(toast->shown().size(), HeadlessToast::kKept);
  EXPECT_EQ(toast->shown().back(), "m99");

  ASSERT_NE(engine.service<PreferenceStore>(), nullptr);
  EXPECT_TRUE(engine.service<PreferenceStore>()->filePath().empty());
}

TEST(Input, FedEventsHoldForExactlyTheNextFrame) {
  Engine engine;
  Input input(engine);
  engine.frame(1 / 60.f);
  input.press(Key::space);
  // key() follows the event at once, but keyDown() waits for the next frame and then lasts for
  // that frame alone.
  EXPECT_FALSE(input.keyDown(Key::space)) << "belongs to the next frame";
  EXPECT_TRUE(input.key(Key::space));
  engine.frame(1 / 60.f);
  EXPECT_TRUE(input.keyDown(Key::space));
  EXPECT_FALSE(input.keyUp(Key::space));
  engine.frame(1 / 60.f);
  EXPECT_FALSE(input.keyDown(Key::space));
  EXPECT_TRUE(input.key(Key::space));
  input.release(Key::space);
  engine.frame(1 / 60.f);
  EXPECT_TRUE(input.keyUp(Key::space));
  EXPECT_FALSE(input.key(Key::space));
  engine.frame(1 / 60.f);
  EXPECT_FALSE(input.keyUp(Key::space));

  // A tap between two frames still shows as down and up in the next one.
  input.pressPointer(0);
  // The pointer is no longer held when the frame starts, so both edges must be remembered or a
  // quick tap would be lost.
  input.releasePointer(0);
  engine.frame(1 / 60.f);
  EXPECT_TRUE(input.pointerDown(0));
  EXPECT_TRUE(input.pointerUp(0));
  EXPECT_FALSE(input.pointerHeld(0));
  EXPECT_FALSE(input.pointerDown(7));

  // W and D together would give (1, 1), of length about 1.41; scaling to length 1 keeps diagonal
  // movement from being faster.
  input.press(Key::w);
  input.press(Key::d);
  const Vec2 a = input.moveAxis();
  EXPECT_NEAR(glm::length(a), 1.f, 1e-5f);
  EXPECT_GT(a.x, 0.f);
  EXPECT_GT(a.y, 0.f);
  // Both keys are still held, so the stick takes precedence over them, and its half tilt is not
  // stretched to length 1.
  input.setStick({-0.5f, 0.f});
  EXPECT_EQ(input.moveAxis(), Vec2(-0.5f, 0.f));
  EXPECT_EQ(keyFromName(keyName(Key::keypadEnter)), Key::keypadEnter);
  EXPECT_EQ(keyFromName("no such key"), Key::unknown);
}

// The line that says saves fail: at the first failure, again at most once a minute and only while
// new failures come, off the screen after a few seconds, gone at once when a save goes through.
TEST(SaveWarning, ShownAtTheFirstFailureAgainEachMinuteAndGoneOnceASaveSucceeds) {
  SaveWarning w;
  // The last field stays 1 while saves fail; the 0 passed at second 133 is what clears the line,
  // though the failure count is still 10.
  auto failing = [](std::uint64_t failed, bool full) { return save::SaveHealth{failed, full, 1}; };
  w.update(0, save::SaveHealth{});
  EXPECT_EQ(w.text(), "");
  w.update(1, failing(1, true));
  EXPECT_EQ(w.text(), SaveWarning::kDeviceFull);
  w.update(1 + SaveWarning::kShownSeconds, failing(1, true));
  EXPECT_EQ(w.text(), "") << "off the screen after its time";
  w.update(70, failing(1, true));
  EXPECT_EQ(w.timesShown(), 1) << "a minute on, but no failure since it was shown: not again";
  // 70 s after the first showing and with one new failure, both conditions are met. At 100 only 29
  // s have passed, so seven more failures change nothing.
  w.update(71, failing(2, true));
  EXPECT_EQ(w.timesShown(), 2);
  w.update(100, failing(9, true));
  EXPECT_EQ(w.timesShown(), 2) << "not twice in a minute";
  w.update(132, failing(10, false));
  EXPECT_EQ(w.timesShown(), 3);
  EXPECT_EQ(w.text(), SaveWarning::kNotWritable) << "the latest failure's cause";
  w.update(133, save::SaveHealth{10, false, 0});
  EXPECT_EQ(w.text(), "") << "gone once the files are saved";
  // Just 7 s after the showing at 132, but the success between them ended the minute's wait.
  w.update(134, failing(11, true));
  EXPECT_EQ(w.timesShown(), 4) << "a new run of failures is told at once";
  EXPECT_EQ(w.lastShown(), SaveWarning::kDeviceFull);
}
