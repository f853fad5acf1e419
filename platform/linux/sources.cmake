# Linux implementation sources (hidraw, libudev, clock, network, program files, the
# check of the files written by a given name, the guarded read of regular files and
# the report-descriptor parser).
# A library of their own, so that tests can link them without the simulator link.
add_library(orv_platform_linux STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../regular_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../report_descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_network.cpp
  ${CMAKE_CURRENT_LIST_DIR}/termios_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udev_instances.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udev_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_target.cpp
)
target_include_directories(orv_platform_linux PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(orv_platform_linux PUBLIC PkgConfig::UDEV Threads::Threads)
target_link_libraries(orv_platform PUBLIC orv_platform_linux)
