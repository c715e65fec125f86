# The per-map scene objects: the camera, the axis gizmos, flags, notes,
# path markers and stored camera positions, the initiative list, and the
# view state of the play field that the camera reads.
target_sources(zarvo_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/field_view.cpp)
