# nlohmann-json, header-only, from the system's headers.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SHOPFLOOR_WEB_HEADERS}")
endif()
set(nlohmann_json_VERSION 3.11.2)
set(nlohmann_json_FOUND TRUE)
