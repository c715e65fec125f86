# Textures: decoders, texture classes and tables (core); upload, bind and the
# program-wide GL drawing-state cache (GL).
target_sources(vn3d_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/image_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textures.cpp)
target_sources(vn3d_engine_gl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gl_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textures_gl.cpp)

# Image files made by the tests and the benchmarks.
add_library(vn3d_image_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/image_fixtures.cpp)
target_link_libraries(vn3d_image_fixtures PUBLIC vn3d_engine Qt6::Gui JPEG::JPEG)

zarvo_add_test(engine_textures_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/image_decode_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/textures_test.cpp
  LIBS vn3d_engine vn3d_image_fixtures zarvo_file_testing
  LABELS asan tsan)
zarvo_add_test(engine_textures_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/textures_gl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/gl_state_test.cpp
  LIBS vn3d_engine_gl vn3d_image_fixtures zarvo_gl_testing
  LABELS gl)
