# Tests of the inbound dispatcher on a client world started as the program
# starts it.
zarvo_add_test_library(zarvo_net_dispatcher_test_support ${CMAKE_CURRENT_LIST_DIR}/dispatcher_fixture.cpp)
target_link_libraries(zarvo_net_dispatcher_test_support PUBLIC
  zarvo_net_dispatcher zarvo_client_init zarvo_field_test_support zarvo_world_testing GTest::gtest)

# The dispatcher applying messages, with a thread that answers the field's
# pauses as its render thread does.
zarvo_add_test(net_dispatcher_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatcher_things_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dispatcher_maps_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dispatcher_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dispatcher_hostile_test.cpp
  LIBS zarvo_net_dispatcher_test_support
  LABELS asan tsan)

# The dispatcher while the play field's own threads run: they reach the GUI
# thread through Qt's event queue, which the thread sanitizer cannot see
# into, so this is a program of its own.
zarvo_add_test(net_dispatcher_field_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatcher_threads_test.cpp
  LIBS zarvo_net_dispatcher_test_support
  LABELS asan)

# The dispatcher wired to a network thread that joins a loopback host; run
# in a network namespace that has only loopback.
zarvo_add_test(net_dispatcher_thread_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatcher_net_test.cpp
  LIBS zarvo_net_dispatcher_test_support zarvo_net_test_peers
  LABELS net asan tsan)

# A received map through the dispatcher's map path, drawn by a stand-in for
# the field's render thread in an offscreen GL context.
zarvo_add_test(net_dispatcher_gl_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatcher_ground_gl_test.cpp
  LIBS zarvo_net_dispatcher_test_support zarvo_gl_testing
  LABELS gl)
