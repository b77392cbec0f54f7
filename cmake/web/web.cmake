# The browser build: the same tree configured with emscripten's toolchain (scripts/web.sh). The
# libraries built for WebAssembly from Debian's sources live in SHOPFLOOR_WEB_DEPS; the
# header-only ones come from the system's headers through small package configs of our own,
# one folder each, since the system's include folder would hide emscripten's own C library.
set(SHOPFLOOR_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps" CACHE PATH "Libraries built for WebAssembly")
set(SHOPFLOOR_WEB_HEADERS "${SHOPFLOOR_WEB_DEPS}/include")
foreach(pkg glm nlohmann_json fmt CLI11)
  set(${pkg}_DIR "${CMAKE_CURRENT_LIST_DIR}/packages" CACHE PATH "" FORCE)
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH "${SHOPFLOOR_WEB_DEPS}")

# The tests and benchmarks run on the desktop build; the web has tests of its own (web/tests).
set(SHOPFLOOR_TESTS OFF CACHE BOOL "" FORCE)
set(SHOPFLOOR_BENCH OFF CACHE BOOL "" FORCE)

# libc++ 13 lacks <coroutine> and <memory_resource>: compatibility headers stand in.
include_directories(BEFORE SYSTEM "${CMAKE_CURRENT_LIST_DIR}/include")
# clang 14 names the experimental coroutine traits the compatibility header hands it.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# CLI11 and the loader throw. WebAssembly's own exceptions: emscripten's older JavaScript ones
# route every call that may throw past a destructor through a JavaScript trampoline, a cost each
# frame pays many times over. Every browser with WebGL2 that a phone runs today has them (as has
# node 20, for the headless build).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The window's libraries: SDL2, Dear ImGui's sources and its SDL2 and OpenGL ES 3 back ends, and
# stb's PNG writer.
include("${CMAKE_CURRENT_LIST_DIR}/sdl2.cmake")
set(SF_IMGUI "${SHOPFLOOR_WEB_DEPS}/imgui")
enable_language(C)
add_library(sf_web_imgui STATIC
  ${SF_IMGUI}/imgui.cpp ${SF_IMGUI}/imgui_draw.cpp ${SF_IMGUI}/imgui_tables.cpp ${SF_IMGUI}/imgui_widgets.cpp
  ${SF_IMGUI}/backends/imgui_impl_sdl.cpp ${SF_IMGUI}/backends/imgui_impl_opengl3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stb_image_write.c)
target_include_directories(sf_web_imgui SYSTEM PUBLIC ${SF_IMGUI} ${SHOPFLOOR_WEB_HEADERS}/stb)
target_compile_definitions(sf_web_imgui PUBLIC IMGUI_IMPL_OPENGL_ES3)
target_compile_options(sf_web_imgui PRIVATE -w)  # not our code: its warnings are not our errors
target_link_libraries(sf_web_imgui PUBLIC sf_web_sdl2)
add_library(sf_web_window INTERFACE)
target_link_libraries(sf_web_window INTERFACE sf_web_imgui sf_web_sdl2)
# SDL's audio needs two of emscripten's library functions kept (a file: "$" is not safe in a
# build rule).
target_link_options(sf_web_window INTERFACE -sUSE_WEBGL2=1 -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/library_funcs.json)
