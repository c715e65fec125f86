# Model records, animation playback, modifiers, editing operations, the
# element clipboard, angle and vector mathematics, and engine start-up.
target_sources(vn3d_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vector_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/element_turn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/animation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modifiers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modifier_uvw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modifier_skin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/figure_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_editing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vertex_weld.cpp
  ${CMAKE_CURRENT_LIST_DIR}/element_clipboard.cpp)
target_sources(vn3d_engine_gl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/modifier_overlays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_init.cpp)
target_sources(vn3d_engine_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qt/clipboard_adapter.cpp)

# Small models built in the tests, for every test program that needs them.
zarvo_add_test_library(vn3d_model_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/model_test_support.cpp)
target_link_libraries(vn3d_model_test_support PUBLIC vn3d_engine GTest::gtest)

zarvo_add_test(engine_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vector_math_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/model_records_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/animation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/modifiers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/model_editing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/vertex_weld_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/element_clipboard_test.cpp
  LIBS vn3d_model_test_support
  LABELS asan tsan)
zarvo_add_test(engine_model_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/modifier_overlays_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/engine_init_test.cpp
  LIBS vn3d_model_test_support vn3d_engine_gl zarvo_gl_testing
  LABELS gl)
zarvo_add_test(engine_clipboard_qt_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/clipboard_adapter_test.cpp
  LIBS vn3d_model_test_support vn3d_engine_qt vn3d_engine_gl
  LABELS asan)

# The clipboard block and the modifier states, as they come from outside.
zarvo_add_fuzzer(engine_element_blocks_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/element_blocks_fuzz.cpp
  LIBS vn3d_engine)
