# The built-in character window (inventory grid and body picture) and the
# client's side of the character-sheet plug-in.
target_sources(zarvo_field PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/inventory_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sheet_plugin.cpp)

include(${CMAKE_CURRENT_LIST_DIR}/tests/sheet_tests.cmake OPTIONAL)
