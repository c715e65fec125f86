# Tests of the model editor.
zarvo_add_test_library(vantor_test_support ${CMAKE_CURRENT_LIST_DIR}/editor_test_support.cpp)
target_link_libraries(vantor_test_support PUBLIC vantor_editor vn3d_model_test_support GTest::gtest)

zarvo_add_test(editor_view_input_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_input_test.cpp
  LIBS vantor_test_support
  LABELS asan)

# The view's threads on a display (run under xvfb-run); its own main puts
# the QApplication on the display.
zarvo_add_test(editor_view_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/view_gl_test.cpp
  LIBS vantor_test_support zarvo_platform Qt6::Widgets
  LABELS gui)

zarvo_add_test(editor_main_form_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_form_test.cpp
  LIBS vantor_test_support vn3d_model_fixtures
  LABELS asan)

zarvo_add_test(editor_small_dialogs_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/small_dialogs_test.cpp
  LIBS vantor_test_support
  LABELS asan)
