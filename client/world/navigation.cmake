# The navigation mesh of each terrain grid and the path resolver with its
# request queue and thread.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/navigation_mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_search.cpp)

# Grounds of many kinds for the path tests and the path search benchmark.
add_library(zarvo_path_grounds STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/path_grounds.cpp)
target_link_libraries(zarvo_path_grounds PUBLIC zarvo_world)

zarvo_add_test(world_navigation_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/navigation_mesh_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/path_resolver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/path_terrace_test.cpp
  LIBS zarvo_terrain_test_support zarvo_path_grounds
  LABELS asan tsan)
zarvo_add_test(world_path_resolver_thread_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/path_resolver_thread_test.cpp
  LIBS zarvo_terrain_test_support zarvo_path_grounds
  LABELS asan tsan)
zarvo_add_test(world_navigation_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/navigation_gl_test.cpp
  LIBS zarvo_terrain_test_support zarvo_gl_testing
  LABELS gl)
zarvo_add_fuzzer(world_navigation_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/navigation_fuzz.cpp
  LIBS zarvo_world)
