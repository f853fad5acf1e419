# The recorder of what crosses the seam: its file and the recording platform and ports.
find_package(nlohmann_json REQUIRED)
target_sources(orv_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/json_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_serial.cpp
)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/recording.cpp PROPERTIES
  COMPILE_DEFINITIONS ORV_VERSION="${PROJECT_VERSION}")
target_link_libraries(orv_platform PUBLIC nlohmann_json::nlohmann_json)
