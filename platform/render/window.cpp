#include "platform/render/window.h"

// Index
//   input words     SDL keys and buttons as the Input's
//   notifications   banners at the top while the game runs
//   fonts           the face at sizes a third apart
//   Window          open, close, events (keys, pointer, touch, focus), the screen, drawing the
//                   view, widgets, stick, ads and overlays, projection, pixels and screenshots

#include "platform/services/input_recorder.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/notify/notifications.h"
#include "platform/render/ad_overlay.h"
#include "platform/render/gl.h"
#ifdef __EMSCRIPTEN__
#include "platform/render/page.h"
#endif
#include "platform/render/scene_renderer.h"
#include "platform/render/touchscreen.h"
#include "platform/render/widget_painter.h"
#include "platform/services/device.h"
#include "platform/services/input.h"
#include "platform/ui/pointer.h"
#include "platform/ui/screen.h"

namespace sf {
namespace {

#ifdef __EMSCRIPTEN__
constexpr bool kWeb = true;
#else
constexpr bool kWeb = false;
#endif

// Letters and digits are mapped by offset, so Key must keep a to z and num0 to num9 consecutive
// and in order: SDLK_c is two past SDLK_a and gives the value two past Key::a. A key not listed
// becomes Key::unknown, which the callers still hand to Input.
Key keyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::a) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::num0) + (k - SDLK_0));
  switch (k) {
    case SDLK_SPACE: return Key::space;
    case SDLK_RETURN: return Key::enter;
    case SDLK_KP_ENTER: return Key::keypadEnter;
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_TAB: return Key::tab;
    case SDLK_BACKSPACE: return Key::backspace;
    case SDLK_LSHIFT: return Key::shiftLeft;
    case SDLK_RSHIFT: return Key::shiftRight;
    case SDLK_LCTRL: return Key::ctrlLeft;
    case SDLK_RCTRL: return Key::ctrlRight;
    case SDLK_UP: return Key::up;
    case SDLK_DOWN: return Key::down;
    case SDLK_LEFT: return Key::left;
    case SDLK_RIGHT: return Key::right;
    default: return Key::unknown;
  }
}

// SDL's left, middle, right -> the Input's 0, 2, 1.
int buttonOf(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// Notifications that arrive while the game runs, as a phone shows them: banners at the top.
void drawNotifications(const Engine& engine, const Canvas& c) {
  const LocalNotifications* n = engine.service<LocalNotifications>();
  if (!n || n->showing().empty()) return;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ImFont* font = ImGui::GetFont();
  const float width = std::min(c.windowWidth - 16.f, 560.f);
  const float x = (c.windowWidth - width) * 0.5f;
  const float titleSize = 18.f, textSize = 16.f, pad = 10.f, icon = 28.f;
  // Below the HUD line, and clear of the phone's own edge.
  float y = std::max(34.f, c.toWindow({0.f, screenLayout(engine).free.max.y}).y + 8.f);
  // Newest on top.
  for (auto it = n->showing().rbegin(); it != n->showing().rend(); ++it) {
    const float h = pad * 2 + titleSize + 4.f + textSize;
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + width, y + h), kNotificationColour, 10.f);
    dl->AddRectFilled(ImVec2(x + pad, y + pad), ImVec2(x + pad + icon, y + pad + icon), IM_COL32(250, 190, 40, 255), 6.f);
    const float tx = x + pad * 2 + icon;
    const float wrap = x + width - pad;
    dl->PushClipRect(ImVec2(tx, y), ImVec2(wrap, y + h), true);
    dl->AddText(font, titleSize, ImVec2(tx, y + pad), IM_COL32(255, 255, 255, 255), it->title.c_str());
    dl->AddText(font, textSize, ImVec2(tx, y + pad + titleSize + 4.f), IM_COL32(210, 215, 225, 255), it->text.c_str());
    dl->PopClipRect();
    y += h + 6.f;
  }
}

// Taken from the steady clock, so changes to the system time cannot make it jump. Only the
// difference between two readings means anything.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The face at sizes a third apart, so that any text is drawn from a size at most a third
// larger than its own: sharp at every size. The larger sizes carry the plain letters only.
constexpr float kFontSizes[] = {12.f, 16.f, 21.f, 28.f, 37.f, 49.f, 65.f, 86.f, 114.f, 150.f};

// Must be called before any clean-up, since later SDL calls can replace the stored error. In open
// the text is built as the argument of fail, so it is read before fail runs close.
std::string sdlError(const char* what) {
  const char* e = SDL_GetError();
  return std::string(what) + ": " + (e && *e ? e : "unknown error");
}

}  // namespace

// What exists only while a window is open. The three flags and the null pointers record how far
// open got, so close can undo exactly the parts that started.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* imgui = nullptr;
  bool sdlVideo = false, imguiSdl = false, imguiGl = false;
  std::unique_ptr<SceneRenderer> scene;
  WidgetPainter widgets;
  std::unique_ptr<AdOverlay> ads;

  // Both ImGui and OpenGL act on whichever context is current, so the code that draws, reads
  // pixels, polls or closes calls this first. The checks let it run on a window that was only
  // partly opened.
  void use() const {
    if (imgui) ImGui::SetCurrentContext(imgui);
    if (window && gl) SDL_GL_MakeCurrent(window, gl);
  }
};

void Window::loadFonts(Impl& w, const std::string& file) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<ImFont*> fonts;
  static const ImWchar kLatin[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2022, 0x2022, 0x20AC, 0x20AC, 0x2192, 0x2192, 0};
  static const ImWchar kPlain[] = {0x0020, 0x007E, 0};
  std::FILE* probe = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
  if (probe) {
    std::fclose(probe);
    for (float size : kFontSizes) {
      ImFontConfig cfg;
      cfg.OversampleH = size < 40.f ? 2 : 1;
      cfg.OversampleV = 1;
      cfg.PixelSnapH = false;
      if (ImFont* font = io.Fonts->AddFontFromFileTTF(file.c_str(), size, &cfg, size < 60.f ? kLatin : kPlain))
        fonts.push_back(font);
    }
  }
  if (fonts.empty()) {
    if (!file.empty()) Log::errorf("the font {} cannot be read: the window's text is drawn in its built-in face", file);
    ImFontConfig cfg;
    cfg.SizePixels = 26.f;
    fonts.push_back(io.Fonts->AddFontDefault(&cfg));
  }
  w.widgets.setFonts(std::move(fonts));
}

Window::Window(Engine& engine)
    : engine_(engine),
      pointer_(std::make_unique<PointerDispatcher>(engine)),
      touch_(std::make_shared<Touchscreen>(engine, pointer_.get(), [this] { return canvas(); })) {}

Window::~Window() { close(); }

bool Window::isOpen() const { return impl_ && impl_->window; }

Status Window::open(const WindowOptions& options) {
  close();
  impl_ = std::make_unique<Impl>();
  Impl& w = *impl_;
  auto fail = [&](std::string why) {
    close();
    return Error(std::move(why));
  };
  // Touches are read as touches; without this SDL would also send them as mouse events.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // Without a display SDL would fall back to drawing off screen, where nobody sees the game.
  // A page always has its canvas.
  const bool driverChosen = set("SDL_VIDEODRIVER") || kWeb;
  if (!driverChosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    return fail("no display: DISPLAY and WAYLAND_DISPLAY are not set");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(sdlError("video"));
  w.sdlVideo = true;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!driverChosen && (driver == "offscreen" || driver == "dummy"))
    return fail("no display: only the " + driver + " video driver started");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kWeb ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kWeb ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // shadows darken the floor once
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  w.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              std::max(options.width, 64), std::max(options.height, 64), flags);
  if (!w.window) return fail(sdlError("window"));
  w.gl = SDL_GL_CreateContext(w.window);
  if (!w.gl) return fail(sdlError(kWeb ? "WebGL2 context" : "OpenGL 3.3 core context"));
  SDL_GL_MakeCurrent(w.window, w.gl);
#ifndef __EMSCRIPTEN__
  const int version = epoxy_gl_version();
  if (version < 33)
    return fail("OpenGL 3.3 is needed, the driver offers " + std::to_string(version / 10) + "." +
                std::to_string(version % 10));
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
#endif

  w.ads = std::make_unique<AdOverlay>(engine_, [&w](float pixels) { return w.widgets.fontFor(pixels); });
  w.ads->focus(true);  // a window that opens is the game on the screen
  touch_->setAdsFirst({[&w](const Canvas& c, Vec2 at, int button) { return w.ads->press(c, at, button); },
                       [&w] { return w.ads->release(); }});
  w.scene = std::make_unique<SceneRenderer>();
  if (Status st = w.scene->init(); !st) return fail(st.error().message());

  IMGUI_CHECKVERSION();
  w.imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(w.imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  loadFonts(w, options.fontFile);
  ImGui::StyleColorsDark();
  if (!ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl)) return fail("widget drawing: the SDL back end did not start");
  w.imguiSdl = true;
  if (!ImGui_ImplOpenGL3_Init(kImGuiGlsl)) return fail("widget drawing: the OpenGL back end did not start");
  w.imguiGl = true;
  closeRequested_ = false;
  liveInput_ = options.liveInput;
  safeArea_ = options.safeArea;
  lastDraw_ = -1;
  screen_ = std::make_shared<Screen>();
  engine_.setService<Screen>(screen_);
  engine_.setService<Touchscreen>(touch_);
  updateScreen();
#ifdef __EMSCRIPTEN__
  exposeWindow(this);
  // A phone's screen: its pulses are felt.
  engine_.setService<Haptics>(std::make_shared<VibratingHaptics>());
#endif
  return {};
}

void Window::close() {
  if (!impl_) return;
#ifdef __EMSCRIPTEN__
  exposeWindow(nullptr);
#endif
  // Nothing the closed window held may stay held in the game, nor in a window opened later.
  letGo();
  Impl& w = *impl_;
  w.use();
  if (w.imguiGl) ImGui_ImplOpenGL3_Shutdown();
  if (w.imguiSdl) ImGui_ImplSDL2_Shutdown();
  if (w.imgui) ImGui::DestroyContext(w.imgui);
  w.scene.reset();  // its GL objects go while the context is current
  if (w.gl) SDL_GL_DeleteContext(w.gl);
  if (w.window) SDL_DestroyWindow(w.window);
  if (w.sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  impl_.reset();
  if (screen_ && engine_.service<Screen>() == screen_.get()) engine_.setService<Screen>(nullptr);
  screen_.reset();
  if (engine_.service<Touchscreen>() == touch_.get()) engine_.setService<Touchscreen>(nullptr);
  touch_->setAdsFirst({});
}

void Window::letGo() {
  if (Input* in = engine_.service<Input>()) in->releaseAll();
  // A press cut short this way is no click: it ends off every widget.
  if (mouseDown_ || touchDown_) pointer_->release(Vec2(-1e6f), 0);
  mouseDown_ = touchDown_ = false;
  touch_->dropStick();
}

bool Window::joystickActive() const { return touch_->stick().active; }

Canvas Window::canvas() const {
  Canvas c;
  if (isOpen()) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    c.windowWidth = float(std::max(w, 1));
    c.windowHeight = float(std::max(h, 1));
  }
  c.safeLeft = safeArea_.left;
  c.safeRight = safeArea_.right;
  c.safeTop = safeArea_.top;
  c.safeBottom = safeArea_.bottom;
  return c;
}

bool Window::pollEvents() {
  if (!isOpen()) return false;
  impl_->use();
  updateScreen();
  Input* in = engine_.service<Input>();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (!liveInput_) {  // a replay feeds the game; the window only shows it
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
          (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE))
        closeRequested_ = true;
      continue;
    }
    switch (e.type) {
      case SDL_QUIT: closeRequested_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        // Keys let go while another window has the focus would stay held for ever.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) letGo();
        // As a phone tells the ads SDK: the game left the screen, or came back. In a browser
        // that is the tab hidden or shown (another tab, another app, the screen off).
        {
          const bool hidden = kWeb && e.window.event == SDL_WINDOWEVENT_HIDDEN;
          const bool shown = kWeb && e.window.event == SDL_WINDOWEVENT_SHOWN;
          if (hidden) letGo();
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED || hidden)
            impl_->ads->focus(false);
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED || shown)
            impl_->ads->focus(true);
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE) {
          closeRequested_ = true;
          break;
        }
        if (in) in->press(keyOf(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        if (in) in->release(keyOf(e.key.keysym.sym));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) touch_->move({float(e.motion.x), float(e.motion.y)}, false, 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int b = buttonOf(e.button.button);
        if (e.button.which == SDL_TOUCH_MOUSEID || b < 0) break;
        // While a finger is the pointer the mouse's main button waits, as a finger waits for the mouse.
        if (b == 0 && touchDown_ && e.type == SDL_MOUSEBUTTONDOWN) break;
        const Vec2 at{float(e.button.x), float(e.button.y)};
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          if (b == 0) mouseDown_ = true;
          touch_->down(at, b, false, 0);
        } else if (b != 0 || mouseDown_) {
          if (b == 0) mouseDown_ = false;
          touch_->up(at, b, false, 0);
        }
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // One finger at a time is the pointer; touch places are fractions of the window.
        const Canvas c = canvas();
        const Vec2 at{e.tfinger.x * c.windowWidth, e.tfinger.y * c.windowHeight};
        const long long id = (long long)e.tfinger.fingerId;
        if (e.type == SDL_FINGERDOWN) {
          if (touchDown_ || mouseDown_) break;
          touchDown_ = true;
          touchFinger_ = id;
          touch_->down(at, 0, true, id);
        } else if (touchDown_ && id == touchFinger_) {
          if (e.type == SDL_FINGERMOTION) {
            touch_->move(at, true, id);
          } else {
            touchDown_ = false;
            touch_->up(at, 0, true, id);
          }
        }
        break;
      }
      default: break;
    }
  }
  return !closeRequested_;
}

void Window::updateScreen() {
  if (!screen_) return;
  const Canvas c = canvas();
  if (c.windowWidth != recordedSize_.x || c.windowHeight != recordedSize_.y) {
    recordedSize_ = {c.windowWidth, c.windowHeight};
    // A replay shows the recorded size instead; its widgets then stand where they stood.
    if (liveInput_) RecordedInput told(engine_, {.kind = InputEvent::Kind::windowSize, .x = c.windowWidth, .y = c.windowHeight});
  }
  if (engine_.service<Screen>() == screen_.get()) *screen_ = Screen::ofWindow(c.windowWidth, c.windowHeight, safeArea_);
  ScreenAnchor::layout(engine_);
}

void Window::drawStick(const Canvas&) {
  const Touchscreen::Stick& stick = touch_->stick();
  if (!stick.active) return;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const float r = touch_->stickRadius();
  const ImVec2 o(stick.origin.x, stick.origin.y);
  Vec2 d = stick.at - stick.origin;
  if (glm::length(d) > r) d *= r / glm::length(d);
  dl->AddCircleFilled(o, r, IM_COL32(20, 24, 32, 70), 48);
  dl->AddCircle(o, r, IM_COL32(255, 255, 255, 150), 48, std::max(r * 0.05f, 2.f));
  dl->AddCircleFilled(ImVec2(o.x + d.x, o.y + d.y), r * 0.42f, IM_COL32(255, 255, 255, 200), 32);
}

void Window::render() {
  if (!isOpen()) return;
  Impl& w = *impl_;
  w.use();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(w.window, &dw, &dh);
  dw = std::max(dw, 1);
  dh = std::max(dh, 1);
  updateScreen();
  view_.collect(engine_, drawn_);
  const CameraView cam = view_.camera(engine_);
  w.scene->draw(drawn_, cam, view_.light(engine_), dw, dh);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // Two frames inside one tick of a coarse clock (a browser's) would be a zero step, which
  // Dear ImGui refuses.
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = std::max(io.DeltaTime, 1e-4f);
  ImGui::NewFrame();
  const Canvas c = canvas();
  w.widgets.paint(engine_, c, cam.viewProjection(c.windowWidth / c.windowHeight));
  drawStick(c);
  for (auto& [id, overlay] : overlays_) overlay(c);
  // What the phone's ads SDK shows, and toasts, over everything the game draws.
  w.ads->draw(c);
  drawNotifications(engine_, c);
  ImGui::Render();
  glViewport(0, 0, dw, dh);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

std::vector<std::pair<std::string, std::pair<Vec2, Vec2>>> Window::adButtons() const {
  std::vector<std::pair<std::string, std::pair<Vec2, Vec2>>> out;
  if (!isOpen()) return out;
  const Canvas c = canvas();
  for (const AdOverlay::FormButton& b : impl_->ads->formButtons(c)) out.push_back({b.label, {b.min, b.max}});
  if (auto close = impl_->ads->closeButton(c)) out.push_back({"close", *close});
  return out;
}

int Window::widgetsDrawn() const { return impl_ ? impl_->widgets.drawn() : 0; }
int Window::widgetsInWorld() const { return impl_ ? impl_->widgets.drawnInWorld() : 0; }

// Ids start at 1 and are not reused. The map is walked in id order, so an overlay added later is
// drawn over earlier ones, and overlays stay registered when the window is closed and opened
// again.
int Window::addOverlay(std::function<void(const Canvas&)> draw) {
  overlays_[++lastOverlay_] = std::move(draw);
  return lastOverlay_;
}

// An unknown id does nothing. Call it from outside the overlay callbacks, because render is
// walking this map while it runs them.
void Window::removeOverlay(int id) { overlays_.erase(id); }

void Window::present() {
  if (!isOpen()) return;
  SDL_GL_SwapWindow(impl_->window);
  const double now = seconds();
  // Skips the first frame and guards against dividing by zero when two readings are equal.
  if (lastDraw_ >= 0 && now > lastDraw_) {
    const float f = float(1.0 / (now - lastDraw_));
    // A running average that takes a tenth from the newest frame: at 60, one frame of 20 ms (50 a
    // second) gives 54 + 5 = 59. The first measurement is taken whole.
    fps_ = fps_ <= 0.f ? f : fps_ * 0.9f + f * 0.1f;
  }
  lastDraw_ = now;
}

void Window::finish() {
  if (!isOpen()) return;
  impl_->use();
  glFinish();
}

void Window::draw() {
  render();
  present();
}

// Uses the camera as it is now, which may have moved since the last render. A point in front of
// the camera but out of view still gives a result, with coordinates outside the window.
std::optional<Vec2> Window::project(const Vec3& world) const {
  if (!isOpen()) return std::nullopt;
  const Canvas c = canvas();
  const Vec4 clip = view_.camera(engine_).viewProjection(c.windowWidth / c.windowHeight) * Vec4(world, 1.f);
  if (clip.w <= 1e-6f) return std::nullopt;
  const Vec3 ndc = Vec3(clip) / clip.w;
  // Maps -1..1 to the window and turns y over. In a 960 by 540 window the centre 0, 0 gives 480,
  // 270, and the top right corner 1, 1 gives 960, 0.
  return Vec2((ndc.x * 0.5f + 0.5f) * c.windowWidth, (0.5f - ndc.y * 0.5f) * c.windowHeight);
}

// Sizes are in drawable pixels, which can exceed the canvas size. A closed window gives zero sizes
// and an empty result. After a buffer swap the back buffer's contents are undefined, hence reading
// before present.
std::vector<unsigned char> Window::readPixels(int& width, int& height) const {
  width = height = 0;
  if (!isOpen()) return {};
  impl_->use();
  SDL_GL_GetDrawableSize(impl_->window, &width, &height);
  std::vector<unsigned char> rows(size_t(width) * size_t(height) * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL's rows start at the bottom.
  const size_t stride = size_t(width) * 4;
  // Swaps rows in pairs from the outside in. With height 5, rows 0 and 4 and rows 1 and 3 change
  // places, and row 2 stays.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(rows.begin() + ptrdiff_t(size_t(y) * stride), rows.begin() + ptrdiff_t(size_t(y + 1) * stride),
                     rows.begin() + ptrdiff_t(size_t(height - 1 - y) * stride));
  return rows;
}

// Relies on readPixels returning nothing for a closed window. The rows are tightly packed, so the
// stride given to the PNG writer is four bytes times the width.
Status Window::saveScreenshot(const std::string& path) const {
  int w = 0, h = 0;
  const std::vector<unsigned char> px = readPixels(w, h);
  if (px.empty()) return Error("no window to take a picture of");
  if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) return Error("cannot write " + path);
  return {};
}

}  // namespace sf
