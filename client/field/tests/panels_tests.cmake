# Tests of the in-view panels: the panel base and controls, the control
# panel with its action lists and the attack roll window; the drawing and
# picking tests need the offscreen GL context.
zarvo_add_test_library(zarvo_panels_test_support ${CMAKE_CURRENT_LIST_DIR}/panels_fixture.cpp)
target_link_libraries(zarvo_panels_test_support PUBLIC zarvo_field_test_support)

zarvo_add_test(field_panels_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panel_controls_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/control_panel_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/action_lists_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/attack_roll_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/panels_threads_test.cpp
  LIBS zarvo_panels_test_support
  LABELS asan)

zarvo_add_test(field_panels_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels_gl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/control_panel_gl_test.cpp
  LIBS zarvo_panels_test_support zarvo_gl_testing
  LABELS gl)
