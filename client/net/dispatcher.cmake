# The inbound dispatcher: applies the joined game's messages to the world.
# It pauses the play field around map changes, posts to the main window, and
# is the network thread's procedure for the game's messages.
add_library(zarvo_net_dispatcher STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_terrain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_things.cpp)
target_link_libraries(zarvo_net_dispatcher PUBLIC zarvo_net zarvo_net_thread zarvo_field Qt6::Widgets)

include(${CMAKE_CURRENT_LIST_DIR}/tests/dispatcher_tests.cmake OPTIONAL)
