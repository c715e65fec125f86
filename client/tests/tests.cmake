# The client program ending: a probe that runs the program's own run on a
# display and against loopback peers of the test, and the test that starts
# an X server of its own, the peers and the probe. Run in a network
# namespace that has only loopback.
add_executable(client_exit_probe ${CMAKE_CURRENT_LIST_DIR}/client_exit_probe.cpp)
# The probe writes to the display's connection itself.
find_package(X11 REQUIRED)
target_link_libraries(client_exit_probe PRIVATE zarvo_client_program X11::xcb)
set_target_properties(client_exit_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
zarvo_add_test(client_exit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_exit_test.cpp
  LIBS zarvo_net_test_peers zarvo_process_testing
  LABELS net)
target_compile_definitions(client_exit_test PRIVATE ZARVO_CLIENT_EXIT_PROBE="$<TARGET_FILE:client_exit_probe>")
add_dependencies(client_exit_test client_exit_probe)
