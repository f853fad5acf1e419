# Simulator link client sources.
target_sources(orv_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim_link.cpp)
