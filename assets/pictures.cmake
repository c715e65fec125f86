# The glyph sheets, interface pictures and name lists: further generator sources
# (target_sources(zarvo_make_data_set PRIVATE ...)) and their tests.
target_sources(zarvo_make_data_set PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/button_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_pictures.cpp)
