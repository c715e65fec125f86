# The world core: things and their records, maps, the root with its class
# registry and map-created hooks, the abstract bases through which things
# reach the services of other units, verbs, the script gateway and the
# action gateway's interface.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/action_gateway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_segments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/root.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules_bases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_gateway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thing_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thing_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thing_motion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thing_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thing_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verbs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_gl_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_map_render.cpp)
target_link_libraries(zarvo_world PUBLIC vn3d_engine_gl)

# The recording action gateway, for the tests of every unit that reports
# world actions.
add_library(zarvo_world_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/recording_action_gateway.cpp)
target_link_libraries(zarvo_world_testing PUBLIC zarvo_world)

zarvo_add_test_library(zarvo_world_core_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/world_test_support.cpp)
target_link_libraries(zarvo_world_core_test_support PUBLIC zarvo_world zarvo_world_testing GTest::gtest)

zarvo_add_test(world_core_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/thing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thing_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thing_record_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/world_map_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/root_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/panel_verbs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/world_threads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/world_lock_test.cpp
  LIBS zarvo_world_core_test_support
  LABELS asan tsan)
zarvo_add_test(world_core_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/world_render_gl_test.cpp
  LIBS zarvo_world_core_test_support zarvo_gl_testing
  LABELS gl)
zarvo_add_fuzzer(world_thing_record_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/thing_record_fuzz.cpp
  LIBS zarvo_world)
