# The glyph sheets, interface pictures and name lists: further generator sources
# (target_sources(zarvo_make_data_set PRIVATE ...)) and their tests.
target_sources(zarvo_make_data_set PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/button_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_pictures.cpp)

# Every glyph sheet, picture and name list the client opens from its program
# folder, by the names its code opens them by, read through its own readers
# from the data set the build wrote.
zarvo_add_test(assets_interface_files_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/interface_files_test.cpp
  LIBS zarvo_field)
target_compile_definitions(assets_interface_files_test PRIVATE ZARVO_PROGRAM_FOLDER="${CMAKE_BINARY_DIR}/bin")
add_dependencies(assets_interface_files_test zarvo_data_set)

# The client as a player first sees it: its main window and field joined to a
# loopback game host that sends a map; the view is written to
# test-output/client_first_view.png and checked for textured ground, the
# control panel's icons and the message window's letters.
zarvo_add_test(assets_client_screenshot_test
  SOURCES ${PROJECT_SOURCE_DIR}/client/field/tests/gui_test_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/client_screenshot_test.cpp
  LIBS zarvo_field_test_support zarvo_client_init zarvo_net_test_peers Qt6::Widgets
  LABELS gui net)
target_compile_definitions(assets_client_screenshot_test PRIVATE
  ZARVO_PROGRAM_FOLDER="${CMAKE_BINARY_DIR}/bin"
  ZARVO_TEST_OUTPUT_FOLDER="${CMAKE_BINARY_DIR}/test-output")
add_dependencies(assets_client_screenshot_test zarvo_data_set)
