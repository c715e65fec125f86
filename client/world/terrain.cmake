# The terrain: cell grids and their regions, the terrain object of a map with
# its drawing, picking and fog of war, ground shaping with the terrain thread,
# and received terrain.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ground_shaping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain_grid_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain_transfer.cpp)

zarvo_add_test_library(zarvo_terrain_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/terrain_test_support.cpp)
target_link_libraries(zarvo_terrain_test_support PUBLIC zarvo_world_core_test_support)

zarvo_add_test(world_terrain_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/terrain_grid_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/terrain_test.cpp
  LIBS zarvo_terrain_test_support
  LABELS asan tsan)
zarvo_add_test(world_ground_shaping_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ground_shaping_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/terrain_transfer_test.cpp
  LIBS zarvo_terrain_test_support
  LABELS asan tsan)
zarvo_add_test(world_terrain_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/terrain_gl_test.cpp
  LIBS zarvo_terrain_test_support zarvo_gl_testing
  LABELS gl)
zarvo_add_fuzzer(world_terrain_transfer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/terrain_transfer_fuzz.cpp
  LIBS zarvo_world)
