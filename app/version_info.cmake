# Writes the game's version and the commit it is built from into OUT, touching the file only
# when that changes. Run at every build: a new commit or an edit shows without reconfiguring.
set(commit "")
set(modified false)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-parse HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    set(commit ${head})
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT changes STREQUAL "")
      set(modified true)
    endif()
  endif()
endif()
set(text "// Written by app/version_info.cmake at build time.
#include \"app/version.h\"

namespace sf {
const GameVersion& gameVersion() {
  static const GameVersion v{\"${VERSION}\", \"${commit}\", ${modified}};
  return v;
}
}  // namespace sf
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
