# The per-map scene objects: the camera, the axis gizmos, flags, notes,
# path markers and stored camera positions, the initiative list, the unit
# that makes them for every map, and the view state of the play field that
# the camera reads.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/axis_markers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/initiative_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_objects.cpp)

# The scene tests' shared set-up, for every test program that needs it.
zarvo_add_test_library(zarvo_scene_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/scene_test_support.cpp)
target_link_libraries(zarvo_scene_test_support PUBLIC zarvo_world_core_test_support)

zarvo_add_test(world_scene_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/camera_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/axis_markers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/initiative_list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/scene_objects_test.cpp
  LIBS zarvo_scene_test_support
  LABELS asan tsan)
zarvo_add_test(world_scene_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/camera_gl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/axis_markers_gl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/notifications_gl_test.cpp
  LIBS zarvo_scene_test_support zarvo_gl_testing
  LABELS gl)
