# The game-data catalogue: the definitions read from the game-data files,
# the loader thread of the host role and the files it writes.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/game_data_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_data_loader.cpp)

# The element handlers over small data texts, the monster and sheet files,
# and the loader thread over folders made by the tests (also under tsan).
zarvo_add_test(world_catalogue_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/game_data_catalogue_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/game_data_loader_test.cpp
  LIBS zarvo_rules_test_support
  LABELS asan tsan)

zarvo_add_fuzzer(world_game_data_catalogue_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/game_data_catalogue_fuzz.cpp
  LIBS zarvo_world)
