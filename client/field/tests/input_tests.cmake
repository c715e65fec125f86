# Tests of the field window's procedure, driven message by message; the
# threaded ones run the field's own message thread (its window offscreen
# without a display).
zarvo_add_test_library(zarvo_field_input_test_support ${CMAKE_CURRENT_LIST_DIR}/field_input_fixture.cpp)
target_link_libraries(zarvo_field_input_test_support PUBLIC zarvo_field_test_support)

zarvo_add_test(field_window_proc_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_window_proc_test.cpp
  LIBS zarvo_field_input_test_support
  LABELS asan)

zarvo_add_test(field_window_proc_threads_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_window_proc_threads_test.cpp
  LIBS zarvo_field_input_test_support
  LABELS asan)

# The control bar's buttons, hot keys and segments driven the same way.
zarvo_add_test(field_control_panel_input_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/control_panel_input_test.cpp
  LIBS zarvo_field_input_test_support
  LABELS asan)
