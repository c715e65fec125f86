# The units that plug into the editor's main window: the DXF reader, the
# texture palette with its dialogs, the modifier pages, and the animation
# panel's key-frame views with the animation dialogs. Included by
# editor/CMakeLists.txt.

# The DXF reader needs no window: a library of its own, which the fuzz
# target links too.
add_library(vantor_dxf STATIC ${CMAKE_CURRENT_LIST_DIR}/dxf_reader.cpp)
target_link_libraries(vantor_dxf PUBLIC vn3d_engine)

target_sources(vantor_editor PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dxf_reader_unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modifier_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyframe_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/animation_dialogs.cpp)
target_link_libraries(vantor_editor PUBLIC vantor_dxf)

list(APPEND VANTOR_UNIT_INITS
  InitDxfReaderUnit
  InitTexturePaletteUnit
  InitModifierPagesUnit
  InitAnimationUnit)

include(${CMAKE_CURRENT_LIST_DIR}/tests/panels_tests.cmake OPTIONAL)
