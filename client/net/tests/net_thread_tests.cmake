# Tests of the network thread, the lobby's texts and the lobby windows.

# The lobby's texts and the listed game message, over bytes.
zarvo_add_test(net_lobby_messages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby_messages_test.cpp
  LIBS zarvo_net_thread
  LABELS asan tsan)

# The thread against loopback peers of the host and the lobby server; run
# in a network namespace that has only loopback. The tests in which the
# thread joins a game tell a main window through Qt's event queue, which
# the thread sanitizer cannot see into: they are a program of their own.
zarvo_add_test(net_thread_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network_thread_test.cpp
  LIBS zarvo_net_thread zarvo_net_test_peers zarvo_world_core_test_support
  LABELS net asan tsan)
zarvo_add_test(net_thread_join_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network_thread_join_test.cpp
  LIBS zarvo_net_thread zarvo_net_test_peers zarvo_world_core_test_support
  LABELS net asan)

# The lobby window, the chat windows and the channel dialog, driven through
# their handlers; and the whole lobby with the network thread and loopback
# peers (label net). The thread's calls reach the windows through a queue of
# their own, not through Qt's.
zarvo_add_test(net_lobby_windows_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby_windows_test.cpp
  LIBS zarvo_lobby zarvo_world_core_test_support
  LABELS asan tsan)
zarvo_add_test(net_lobby_thread_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby_thread_test.cpp
  LIBS zarvo_lobby zarvo_net_test_peers zarvo_world_core_test_support
  LABELS net asan tsan)

# The lobby's readers over arbitrary bytes.
zarvo_add_fuzzer(net_lobby_messages_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby_messages_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../lobby_messages.cpp
  LIBS zarvo_net)
