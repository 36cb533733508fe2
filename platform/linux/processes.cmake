# The processes seam on Linux (platform/processes.hpp): no toolkit, so it is built with or
# without the desktop backend; the engine host and the program's loader link it.
add_library(varnex_processes STATIC
    ${CMAKE_CURRENT_LIST_DIR}/processes_executable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/processes_exit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/processes_leftovers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/processes_pipes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/processes_spawn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/processes_thread.cpp)
target_include_directories(varnex_processes PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(varnex_processes PUBLIC varnex_platform varnex_files)
