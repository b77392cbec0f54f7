# GLM, header-only, from the system's headers (one folder of them: see web.cmake).
if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED)
  set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SHOPFLOOR_WEB_HEADERS}")
endif()
set(glm_FOUND TRUE)
