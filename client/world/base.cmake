# Start-up services, debug log, shutdown handshake, rules helpers, string
# lists, wide-string helpers and the game-data reader.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/debug_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_data_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shutdown_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/string_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wide_strings.cpp)

zarvo_add_test(world_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rules_helpers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/string_lists_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/wide_strings_test.cpp
  LIBS zarvo_world
  LABELS asan tsan)
zarvo_add_test(world_startup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/startup_services_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/debug_log_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/shutdown_object_test.cpp
  LIBS zarvo_world
  LABELS asan tsan)
zarvo_add_test(world_game_data_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/game_data_reader_test.cpp
  LIBS zarvo_world
  LABELS asan tsan)

# Bitmap fonts: sheets read with the engine's decoder, glyphs drawn through
# its GL state cache.
target_sources(zarvo_world PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bitmap_fonts.cpp)
target_link_libraries(zarvo_world PUBLIC vn3d_engine_gl)

zarvo_add_test(world_fonts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/bitmap_fonts_test.cpp
  LIBS zarvo_world
  LABELS asan tsan)
zarvo_add_test(world_fonts_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/bitmap_fonts_gl_test.cpp
  LIBS zarvo_world zarvo_gl_testing
  LABELS gl)

zarvo_add_fuzzer(world_game_data_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/game_data_reader_fuzz.cpp
  LIBS zarvo_world)
zarvo_add_fuzzer(world_font_sheet_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/font_sheet_fuzz.cpp
  LIBS zarvo_world)
