# The Unicode single-line edit control (a Qt Widgets adapter).
target_sources(vn3d_engine_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/unicode_edit.cpp)
target_link_libraries(vn3d_engine_qt PUBLIC Qt6::Widgets)
set_target_properties(vn3d_engine_qt PROPERTIES AUTOMOC ON)

zarvo_add_test(engine_unicode_edit_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/unicode_edit_test.cpp
  LIBS vn3d_engine_qt)
