# zarvo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [QT])
#
# Builds one GoogleTest program and registers its cases with CTest. Cases are
# listed when ctest runs (not at build time), so building needs no display.
#   QT      link the test main that creates a QApplication (offscreen by
#           default) and points QSettings at a temporary folder.
#   LABELS  ctest labels: gl (offscreen GL context), gui (needs a display;
#           such tests run one at a time),
#           net (loopback sockets), asan (also run under the asan preset).
include(GoogleTest)

function(zarvo_add_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE zarvo_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Tests on the display share one screen with no window manager: windows
  # of two such tests would stack and their screen grabs see each other.
  if("gui" IN_LIST T_LABELS)
    list(APPEND props RESOURCE_LOCK display)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  if("asan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZARVO_ASAN_TESTS ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARVO_ALL_TESTS ${name})
endfunction()

# Targets that build just the test programs: all of them, and those that the
# sanitizer presets run.
function(zarvo_finish_tests)
  get_property(all GLOBAL PROPERTY ZARVO_ALL_TESTS)
  get_property(asan GLOBAL PROPERTY ZARVO_ASAN_TESTS)
  add_custom_target(all-tests)
  add_custom_target(asan-tests)
  if(all)
    add_dependencies(all-tests ${all})
  endif()
  if(asan)
    add_dependencies(asan-tests ${asan})
  endif()
endfunction()
