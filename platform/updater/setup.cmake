# What the update service and the backends take from the bundle and the record before any updater
# exists (bundle.hpp, configuration.hpp). No libcurl: the core links it too.
add_library(varnex_updater_setup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configuration.cpp)
target_include_directories(varnex_updater_setup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(varnex_updater_setup PUBLIC varnex_record)
