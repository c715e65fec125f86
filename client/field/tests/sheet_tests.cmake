# Tests of the character window and the sheet plug-in's client side. They
# load the real plug-in library (which has no draw entry) and a stand-in
# for an outside plug-in that has one, built here in three forms: all
# entries, the draw entry alone, the input entries alone.
set(ZARVO_SHEET_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZARVO_SHEET_PLUGIN_FORMS
  TestSheetPlugin ""
  TestSheetPluginDrawOnly "TEST_SHEET_NO_INPUT_ENTRIES"
  TestSheetPluginInputOnly "TEST_SHEET_NO_DRAW_ENTRY")
set(ZARVO_SHEET_PLUGIN_DEFINITIONS TALLYLEAF_LIBRARY="$<TARGET_FILE:Tallyleaf>")
set(ZARVO_SHEET_PLUGINS Tallyleaf)
while(ZARVO_SHEET_PLUGIN_FORMS)
  list(POP_FRONT ZARVO_SHEET_PLUGIN_FORMS form definition)
  add_library(${form} MODULE ${ZARVO_SHEET_TESTS_DIR}/test_sheet_plugin.cpp)
  target_include_directories(${form} PRIVATE ${PROJECT_SOURCE_DIR})
  if(definition)
    target_compile_definitions(${form} PRIVATE ${definition})
  endif()
  set_target_properties(${form} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/sheet_plugins)
  string(TOUPPER ${form} upper)
  list(APPEND ZARVO_SHEET_PLUGIN_DEFINITIONS ${upper}="$<TARGET_FILE:${form}>")
  list(APPEND ZARVO_SHEET_PLUGINS ${form})
endwhile()

zarvo_add_test_library(zarvo_sheet_test_support ${ZARVO_SHEET_TESTS_DIR}/sheet_fixture.cpp)
target_link_libraries(zarvo_sheet_test_support PUBLIC zarvo_panels_test_support)
target_compile_definitions(zarvo_sheet_test_support PUBLIC ${ZARVO_SHEET_PLUGIN_DEFINITIONS})
add_dependencies(zarvo_sheet_test_support ${ZARVO_SHEET_PLUGINS})

zarvo_add_test(field_sheet_test QT
  SOURCES ${ZARVO_SHEET_TESTS_DIR}/inventory_window_test.cpp
          ${ZARVO_SHEET_TESTS_DIR}/sheet_plugin_test.cpp
          ${ZARVO_SHEET_TESTS_DIR}/sheet_threads_test.cpp
  LIBS zarvo_sheet_test_support
  LABELS asan)

zarvo_add_test(field_sheet_gl_test QT
  SOURCES ${ZARVO_SHEET_TESTS_DIR}/inventory_window_gl_test.cpp
  LIBS zarvo_sheet_test_support zarvo_gl_testing
  LABELS gl)

# The field window's procedure handing input to the plug-in libraries.
if(TARGET zarvo_field_input_test_support)
  zarvo_add_test(field_sheet_input_test QT
    SOURCES ${ZARVO_SHEET_TESTS_DIR}/sheet_input_test.cpp
    LIBS zarvo_sheet_test_support zarvo_field_input_test_support
    LABELS asan)
endif()
