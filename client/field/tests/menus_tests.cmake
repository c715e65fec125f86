# Tests of the in-view menus and context menus, the portrait list, the
# message and query windows and the compass; the drawing and picking tests
# need the offscreen GL context.
zarvo_add_test_library(zarvo_menus_test_support ${CMAKE_CURRENT_LIST_DIR}/menus_fixture.cpp)
target_link_libraries(zarvo_menus_test_support PUBLIC zarvo_panels_test_support)

zarvo_add_test(field_menus_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/context_menus_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/portrait_list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/message_panels_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/compass_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menus_threads_test.cpp
  LIBS zarvo_menus_test_support
  LABELS asan)

zarvo_add_test(field_menus_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_gl_test.cpp
  LIBS zarvo_menus_test_support zarvo_gl_testing
  LABELS gl)

# The same driven by the field window's procedure, message by message.
zarvo_add_test(field_menus_input_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_input_test.cpp
  LIBS zarvo_field_input_test_support
  LABELS asan)
