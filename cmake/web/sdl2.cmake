# SDL2 for WebAssembly, compiled by the game's own build from Debian's source package (linked
# into SHOPFLOOR_WEB_DEPS/sdl2 by scripts/web.sh). SDL's own configure step runs some 160 checks,
# each a run of emscripten's compiler and linker, to learn what SDL's source already states for
# this platform in include/SDL_config_emscripten.h, which SDL_config.h picks for __EMSCRIPTEN__: so
# the sources are compiled against that header, and only the parts the game uses are compiled.
#
# The game uses SDL's video (the canvas, its events, the WebGL2 context), audio (Web Audio), events,
# timers and the address opener. Left out: SDL's 2D renderer (the game draws with GL itself, Dear
# ImGui with its own GL back end), threads (none on a page served over plain http: the generic
# stand-ins), haptics (the page vibrates through the browser), sensors and power as the dummies
# the config names.
set(SF_SDL "${SHOPFLOOR_WEB_DEPS}/sdl2")
if(NOT EXISTS "${SF_SDL}/include/SDL_config_emscripten.h")
  message(FATAL_ERROR "No SDL2 source at ${SF_SDL} (scripts/web.sh fetches it)")
endif()
set(SF_SDL_DIRS
  "" atomic audio audio/emscripten audio/disk audio/dummy cpuinfo dynapi events file
  filesystem/emscripten haptic haptic/dummy joystick joystick/emscripten loadso/dlopen locale
  locale/emscripten misc misc/emscripten power power/emscripten render sensor sensor/dummy stdlib
  thread thread/generic timer timer/unix video video/emscripten video/yuv2rgb)
set(SF_SDL_SOURCES "${SF_SDL}/src/hidapi/SDL_hidapi.c")
foreach(dir IN LISTS SF_SDL_DIRS)
  file(GLOB found CONFIGURE_DEPENDS "${SF_SDL}/src/${dir}/*.c")
  list(APPEND SF_SDL_SOURCES ${found})
endforeach()
add_library(sf_web_sdl2 STATIC ${SF_SDL_SOURCES})
target_include_directories(sf_web_sdl2 SYSTEM PUBLIC "${SF_SDL}/include")
# The GL and EGL headers are emscripten's; SDL's own copies only fill in what they lack.
target_compile_options(sf_web_sdl2 PRIVATE "SHELL:-idirafter ${SF_SDL}/src/video/khronos")
# The 2D renderer is compiled out; SDL keeps working without it.
target_compile_definitions(sf_web_sdl2 PRIVATE SDL_RENDER_DISABLED=1)
target_compile_options(sf_web_sdl2 PRIVATE -w)  # not our code: its warnings are not our errors
