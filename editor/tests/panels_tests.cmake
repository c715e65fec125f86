# Tests of the units that plug into the main window (included by
# editor/panels.cmake).

zarvo_add_test(editor_dxf_reader_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dxf_reader_test.cpp
  LIBS vantor_test_support
  LABELS asan)

zarvo_add_test(editor_texture_palette_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_palette_test.cpp
  LIBS vantor_test_support
  LABELS asan)

zarvo_add_test(editor_modifier_pages_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/modifier_pages_test.cpp
  LIBS vantor_test_support
  LABELS asan)

zarvo_add_test(editor_animation_views_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/animation_views_test.cpp
  LIBS vantor_test_support
  LABELS asan)

# The units in the running editor on a display (run under xvfb-run), with
# real drags steered by pointer events.
find_package(Qt6 REQUIRED COMPONENTS Test)
zarvo_add_test(editor_panels_gui_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/panels_gui_test.cpp
  LIBS vantor_test_support zarvo_platform Qt6::Widgets Qt6::Test
  LABELS gui)

# The main window's keys and closing on a display, with real key events
# (run under xvfb-run).
find_package(Qt6 REQUIRED COMPONENTS Test)
zarvo_add_test(editor_main_form_gui_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/main_form_gui_test.cpp
  LIBS vantor_test_support zarvo_platform Qt6::Widgets Qt6::Test
  LABELS gui)
