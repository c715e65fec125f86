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

# The editor program ending when its display goes away: a probe that runs
# the program's own start with a model open, and the test that runs it on X
# servers of its own and ends them.
add_executable(editor_exit_probe ${CMAKE_CURRENT_LIST_DIR}/editor_exit_probe.cpp)
# The probe writes to the display's connection itself.
find_package(X11 REQUIRED)
target_link_libraries(editor_exit_probe PRIVATE vantor_program X11::xcb)
set_target_properties(editor_exit_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
zarvo_add_test(editor_exit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_exit_test.cpp
  LIBS vn3d_model_fixtures zarvo_process_testing)
target_compile_definitions(editor_exit_test PRIVATE VANTOR_EDITOR_EXIT_PROBE="$<TARGET_FILE:editor_exit_probe>")
add_dependencies(editor_exit_test editor_exit_probe)
