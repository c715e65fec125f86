# Tests of the play field and the main window.
zarvo_add_test_library(zarvo_field_test_support ${CMAKE_CURRENT_LIST_DIR}/field_test_support.cpp)
target_link_libraries(zarvo_field_test_support PUBLIC zarvo_field zarvo_world_core_test_support GTest::gtest)

zarvo_add_test(field_units_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_units_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/field_input_test.cpp
  LIBS zarvo_field_test_support
  LABELS asan)

# The field's threads; without a display the render thread runs without a
# GL context.
zarvo_add_test(field_threads_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_threads_test.cpp
  LIBS zarvo_field_test_support
  LABELS asan)

zarvo_add_test(field_render_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_frame_gl_test.cpp
  LIBS zarvo_field_test_support zarvo_gl_testing
  LABELS gl)

# The frame of a play-field scene from the data set against its reference
# picture, and picks through it.
zarvo_add_test(field_render_picture_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_frame_picture_gl_test.cpp
  LIBS zarvo_play_field_scene zarvo_gl_testing
  LABELS gl)
target_compile_definitions(field_render_picture_gl_test PRIVATE
  ZARVO_PROGRAM_FOLDER="${CMAKE_BINARY_DIR}/bin"
  ZARVO_SOURCE_FOLDER="${PROJECT_SOURCE_DIR}"
  ZARVO_TEST_OUTPUT_FOLDER="${CMAKE_BINARY_DIR}/test-output")
add_dependencies(field_render_picture_gl_test zarvo_data_set)

zarvo_add_test(field_main_form_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_form_test.cpp
  LIBS zarvo_field_test_support
  LABELS asan)

# The main window with its field on a display (run under xvfb-run); its own
# main puts the QApplication on the display. The lobby's cases talk to
# loopback peers standing for the lobby server and a game host.
zarvo_add_test(field_client_gui_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/client_gui_test.cpp
  LIBS zarvo_field_test_support zarvo_client_init zarvo_net_test_peers Qt6::Widgets
  LABELS gui net)
