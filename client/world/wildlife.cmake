# Ambient animals, the shared scenery models of a map with the scenery
# things, and the wildlife (fish, butterflies).
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/animals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scenery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wildlife.cpp)

zarvo_add_test_library(zarvo_wildlife_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/wildlife_test_support.cpp)
target_link_libraries(zarvo_wildlife_test_support PUBLIC zarvo_terrain_test_support)

zarvo_add_test(world_wildlife_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/animals_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/scenery_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/wildlife_test.cpp
  LIBS zarvo_wildlife_test_support
  LABELS asan tsan)
zarvo_add_test(world_wildlife_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/wildlife_gl_test.cpp
  LIBS zarvo_wildlife_test_support zarvo_gl_testing
  LABELS gl)
zarvo_add_fuzzer(world_wildlife_record_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/wildlife_record_fuzz.cpp
  LIBS zarvo_world)
