# The composite human bodies with their face and hair pictures: further generator sources
# (target_sources(zarvo_make_data_set PRIVATE ...)) and their tests.
set(ZARVO_HUMAN_WRITER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/human_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_designs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/human_pictures.cpp
  # The file and texture names come from the client's own code.
  ${PROJECT_SOURCE_DIR}/client/world/human_model_names.cpp)
target_sources(zarvo_make_data_set PRIVATE ${ZARVO_HUMAN_WRITER_SOURCES})

# Tests of the written files: they need the data set in bin/.
set(ZARVO_HUMAN_TEST_SOURCES
  ${PROJECT_SOURCE_DIR}/client/world/tests/rules_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/human_fixture.cpp)

zarvo_add_test(data_set_humans_test QT
  SOURCES ${ZARVO_HUMAN_TEST_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/human_data_set_test.cpp
          # The writer itself, to write the humans again.
          ${CMAKE_CURRENT_LIST_DIR}/data_set.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mesh_builder.cpp
          ${CMAKE_CURRENT_LIST_DIR}/procedural.cpp
          ${CMAKE_CURRENT_LIST_DIR}/human_models.cpp
          ${ZARVO_HUMAN_WRITER_SOURCES}
  LIBS zarvo_world_core_test_support
  LABELS asan)
target_compile_definitions(data_set_humans_test PRIVATE ZARVO_DATA_SET_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(data_set_humans_test zarvo_data_set)

zarvo_add_test(data_set_humans_gl_test QT
  SOURCES ${ZARVO_HUMAN_TEST_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/human_models_gl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/human_styles.cpp
          ${PROJECT_SOURCE_DIR}/client/world/human_model_names.cpp
  LIBS zarvo_world_core_test_support zarvo_gl_testing
  LABELS gl)
target_compile_definitions(data_set_humans_gl_test PRIVATE
  ZARVO_DATA_SET_DIR="${CMAKE_BINARY_DIR}/bin"
  ZARVO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(data_set_humans_gl_test zarvo_data_set)
