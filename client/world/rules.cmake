# Rules objects: attacks and powers, conditions and timed modifiers, the
# per-map helper objects (floating notifications, status lines, named
# scripts) and living creatures with their composite human model.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/living_creatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp)
# The names the composite human model builds its files and textures from, in a
# library of their own: the data set's generator writes the files by them.
add_library(zarvo_human_model_names STATIC ${CMAKE_CURRENT_LIST_DIR}/human_model_names.cpp)
target_include_directories(zarvo_human_model_names PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarvo_human_model_names PUBLIC zarvo_platform)
target_link_libraries(zarvo_world PUBLIC zarvo_human_model_names)

zarvo_add_test(world_attacks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/attack_text_test.cpp
  LIBS zarvo_world
  LABELS asan tsan)
# The rules tests' shared set-up, for every test program that needs it.
zarvo_add_test_library(zarvo_rules_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/rules_fixture.cpp)
target_link_libraries(zarvo_rules_test_support PUBLIC zarvo_world_core_test_support)

zarvo_add_test(world_rules_objects_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/attacks_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/conditions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/notifications_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/living_creatures_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/human_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rules_threads_test.cpp
  LIBS zarvo_rules_test_support
  LABELS asan tsan)
zarvo_add_fuzzer(world_attack_text_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/attack_text_fuzz.cpp
  LIBS zarvo_world)
zarvo_add_fuzzer(world_creature_record_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/creature_record_fuzz.cpp
  LIBS zarvo_world)
