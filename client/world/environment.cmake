# Lighting and light sources, weather, interactive items and walls.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/interactive_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weather.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_lighting.cpp)

zarvo_add_test(world_environment_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/world_lighting_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/weather_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/interactive_items_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/walls_test.cpp
  LIBS zarvo_world_core_test_support
  LABELS asan tsan)
zarvo_add_test(world_environment_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/environment_gl_test.cpp
  LIBS zarvo_world_core_test_support zarvo_gl_testing
  LABELS gl)
zarvo_add_fuzzer(world_environment_record_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/environment_record_fuzz.cpp
  LIBS zarvo_world)
