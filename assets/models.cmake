# The ground, thing, scenery and wildlife models: further generator sources
# and their tests.
target_sources(zarvo_make_data_set PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/model_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_textures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scenery_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plant_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wildlife_models.cpp)
# The model names come from the programs' own headers (the field's among
# them, which include Qt Widgets); only their constants are used.
target_link_libraries(zarvo_make_data_set PRIVATE Qt6::Widgets)

# Every model the programs open by name is in the build's program folder,
# reads, and has its size, elements and animations.
zarvo_add_test(data_set_models_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/model_files_test.cpp
  LIBS zarvo_world Qt6::Widgets
  LABELS asan tsan)
target_compile_definitions(data_set_models_test PRIVATE ZARVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(data_set_models_test zarvo_data_set)

# The models drawn with the play field's lights from its default camera.
zarvo_add_test(data_set_model_views_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/model_views_gl_test.cpp
  LIBS zarvo_world zarvo_gl_testing Qt6::Gui
  LABELS gl)
target_compile_definitions(data_set_model_views_gl_test PRIVATE ZARVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(data_set_model_views_gl_test zarvo_data_set)

# The editor opens every model of the data set and shows it (on a display).
zarvo_add_test(data_set_editor_views_test
  SOURCES ${PROJECT_SOURCE_DIR}/editor/tests/gui_test_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/editor_views_test.cpp
  LIBS vantor_test_support zarvo_platform Qt6::Widgets
  LABELS gui)
target_compile_definitions(data_set_editor_views_test PRIVATE ZARVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(data_set_editor_views_test zarvo_data_set)
