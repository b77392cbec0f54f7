#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context and Dear ImGui. Each frame
// the game polls its events (keys and pointer go to the Input service and to the pointer
// dispatcher; a drag that starts on no widget is the on-screen joystick), runs the engine's
// frame, then draws the 3D view and the widgets. The Input's pointer and the dispatcher get
// widget space (see canvas.h).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/result.h"
#include "platform/render/canvas.h"
#include "platform/render/scene_view.h"
#include "platform/ui/screen.h"

namespace sf {

class Engine;
class PointerDispatcher;
class Touchscreen;

// The banner colour of a notification pop-up (drawn over everything, at the top).
inline constexpr unsigned kNotificationColour = 0xF0402A22;  // ImGui's ABGR: rgb(34, 42, 64)

struct WindowOptions {
  int width = 960;
  int height = 540;
  bool resizable = true;
  bool vsync = true;
  std::string title = "Shopfloor";
  // The face every text is drawn in; without it the window falls back to a built-in one.
  std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // False: keys, pointer, touches and the focus reach nothing in the game (a replay feeds it);
  // closing the window and Esc still end the run.
  bool liveInput = true;
  // The phone's safe area in points (a notch, round corners, the home bar): no widget is held
  // there. A desktop window has none.
  EdgeInsets safeArea = {};
};

class Window {
 public:
  explicit Window(Engine& engine);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window, or says why it cannot (no display, no OpenGL 3.3). Never throws.
  Status open(const WindowOptions& options = {});
  bool isOpen() const;
  void close();

  // Feeds every pending event; false once the window was closed or Esc was pressed.
  bool pollEvents();
  bool closeRequested() const { return closeRequested_; }

  // Draws the scene and the widgets into the back buffer, then shows it.
  void draw();
  void render();
  void present();
  // Waits until the drawing is done (for measuring).
  void finish();
  // The back buffer as RGBA rows from the top (call after render(), before present()).
  std::vector<unsigned char> readPixels(int& width, int& height) const;
  // Writes the back buffer as a PNG, or says what failed.
  Status saveScreenshot(const std::string& path) const;

  SceneView& sceneView() { return view_; }
  // Something drawn over the game after its widgets and joystick (and under the ads, toasts
  // and notification banners), each frame between ImGui's NewFrame and Render. Returns an id.
  int addOverlay(std::function<void(const Canvas&)> draw);
  void removeOverlay(int id);

  PointerDispatcher& pointer() { return *pointer_; }
  // The screen the window's mouse and fingers work (also the engine's Touchscreen service
  // while the window is open, for scripts).
  Touchscreen& touchscreen() { return *touch_; }
  Canvas canvas() const;
  // Where a world point shows, in window points from the top left; none when behind the camera.
  std::optional<Vec2> project(const Vec3& world) const;
  // What can be pressed of the ads SDK's screens now: a form's buttons by their labels, and a
  // full-screen ad's "close" once it can be closed (window points).
  std::vector<std::pair<std::string, std::pair<Vec2, Vec2>>> adButtons() const;
  // Whether a drag that began on no widget is steering.
  bool joystickActive() const;
  float fps() const { return fps_; }
  size_t shapesDrawn() const { return drawn_.size(); }
  // Widgets drawn in the last frame, and of those, in the 3D world.
  int widgetsDrawn() const;
  int widgetsInWorld() const;

 private:
  struct Impl;
  void updateScreen();
  void loadFonts(Impl& w, const std::string& file);
  void drawStick(const Canvas& c);
  // Releases every key, button, the stick and a press on a widget (focus lost, window closed).
  void letGo();

  Engine& engine_;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<PointerDispatcher> pointer_;
  std::shared_ptr<Touchscreen> touch_;
  SceneView view_;
  DrawList drawn_;
  std::map<int, std::function<void(const Canvas&)>> overlays_;
  int lastOverlay_ = 0;
  std::shared_ptr<Screen> screen_;
  EdgeInsets safeArea_;  // points
  Vec2 recordedSize_{0.f};  // the window size last told to a recorder
  bool mouseDown_ = false;
  bool touchDown_ = false;
  long long touchFinger_ = 0;
  bool closeRequested_ = false;
  bool liveInput_ = true;
  float fps_ = 0.f;
  double lastDraw_ = -1;
};

}  // namespace sf
