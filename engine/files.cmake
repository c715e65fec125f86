# Model files (CGM read and write), 3DS import and the geometry services of
# drawing (core, no GL); model drawing (GL).
target_sources(vn3d_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cgm_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cgm_file_legacy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drawing_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/import_3ds.cpp)
target_sources(vn3d_engine_gl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/model_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_volume.cpp)

# Models and model file images made for tests, fuzz seeds and benchmarks.
add_library(vn3d_model_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/cgm_fixtures.cpp)
target_link_libraries(vn3d_model_fixtures PUBLIC vn3d_engine)

zarvo_add_test(engine_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cgm_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/import_3ds_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/drawing_geometry_test.cpp
  LIBS vn3d_model_fixtures zarvo_file_testing
  LABELS asan tsan)
zarvo_add_test(engine_drawing_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/model_drawing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/view_volume_test.cpp
  LIBS vn3d_engine_gl vn3d_model_fixtures zarvo_gl_testing
  LABELS gl)
