# Model files (CGM read and write), 3DS import and the geometry services of
# drawing (core, no GL); model drawing (GL).
target_sources(vn3d_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cgm_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cgm_file_legacy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drawing_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/import_3ds.cpp)
target_sources(vn3d_engine_gl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/model_drawing.cpp)
