# The composite human bodies with their face and hair pictures: their writer
# (a library the generator and the test that writes them again share) and
# their tests.
add_library(zarvo_human_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/human_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_designs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_pictures.cpp)
# The file and texture names come from the client's own code.
target_link_libraries(zarvo_human_writer PUBLIC zarvo_data_set_writer zarvo_human_model_names)
target_link_libraries(zarvo_make_data_set PRIVATE zarvo_human_writer)

# Tests of the written files: they need the data set in bin/.
zarvo_add_test_library(zarvo_human_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/human_fixture.cpp)
target_link_libraries(zarvo_human_test_support PUBLIC zarvo_rules_test_support zarvo_human_writer)
target_compile_definitions(zarvo_human_test_support PRIVATE ZARVO_DATA_SET_DIR="${CMAKE_BINARY_DIR}/bin")

zarvo_add_test(data_set_humans_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/human_data_set_test.cpp
  LIBS zarvo_human_test_support
  LABELS asan tsan)
add_dependencies(data_set_humans_test zarvo_data_set)

zarvo_add_test(data_set_humans_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/human_models_gl_test.cpp
  LIBS zarvo_human_test_support zarvo_gl_testing
  LABELS gl)
target_compile_definitions(data_set_humans_gl_test PRIVATE ZARVO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(data_set_humans_gl_test zarvo_data_set)
