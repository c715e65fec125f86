# zarvo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [QT])
#
# Builds one GoogleTest program and registers its cases with CTest. Cases are
# listed when ctest runs (not at build time), so building needs no display.
#   QT      link the test main that creates a QApplication (offscreen by
#           default) and points QSettings at a temporary folder.
#   LABELS  ctest labels:
#             gl    draws into an offscreen GL context (no display needed)
#             gui   needs a display; such tests run one at a time
#             net   loopback sockets; run in a network namespace with only
#                   loopback
#             asan  also built and run by the asan preset
#             tsan  also built and run by the tsan preset (ThreadSanitizer)
#
# Which programs get tsan. Qt and Mesa are not built with the sanitizer, so
# it cannot see the locks inside them: a hand-over through Qt's posted-event
# queue (postEvent, queued invokeMethod, the main window's commands), through
# a Qt window or through Mesa's rasterizer threads is reported as a race
# although Qt or Mesa orders it. So:
#   - tsan goes to every test program none of whose threads (the test's own
#     and those of the code under test) hands anything over through Qt's
#     event queue or touches a Qt window, and that does not draw: the world
#     (maps, things, rules, terrain and its thread, navigation and the path
#     resolver, the catalogue and its loader, the debug writer), the
#     transport, the network thread and the lobby with loopback peers (the
#     lobby windows get the thread's calls through a queue of our own), the
#     inbound dispatcher, the engine's records, files and textures, the
#     platform layer and the plug-in.
#   - Not to programs that run the play field (its threads call the GUI
#     thread through Qt's queue and its window is a Qt window), the editor
#     (its view threads do the same; its units are widgets of the main
#     window), the prompts, the clipboard and the Unicode edit control (Qt
#     dialogs and windows, the edit control pumps them on a thread of its
#     own), tests in which a thread sends a command to a main window and the
#     test runs that window's events, nor gl and gui programs.
#   - A program that would mix both kinds is split in two, so that every
#     test of the first kind runs under the sanitizer.
# The tsan preset runs with halt_on_error: a report fails the test. A race is
# mended in the code, and no test runs with a suppression. The one
# suppression file, assets/qt_pool.tsan.supp, is for the data set
# generator's run during the build and names only Qt's own libraries.
include(GoogleTest)

# The test programs' own sources, and the fixtures and peers they share, are
# compiled with less optimization than the libraries under test: most of
# their compile time is the optimizer working on test bodies and the
# GoogleTest templates they instantiate, and nothing of what they check
# depends on it. An optimized build (the default preset) gives them -O1; a
# debug build (the sanitizer presets, whose libraries are built with -O1)
# gives them -O0, where the sanitizers check every access of the test code as
# written. The libraries under test keep the build's own optimization.
set(ZARVO_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>$<$<CONFIG:Debug>:-O0>)

# GoogleTest and GoogleMock are parsed once per build, not once per test
# source: one precompiled header, made by a small program built with the
# flags of the test programs and nothing else that defines macros, which
# every test program reuses. With ccache the reusing compiles stay cacheable
# when it allows for precompiled headers (see zarvo_test_compile_settings).
option(ZARVO_TEST_PCH "Share one precompiled GoogleTest header among the test programs" ON)
set(ZARVO_TEST_PCH_SOURCE ${CMAKE_BINARY_DIR}/zarvo_test_pch.cpp)
if(NOT EXISTS ${ZARVO_TEST_PCH_SOURCE})
  file(WRITE ${ZARVO_TEST_PCH_SOURCE} "int main() { return 0; }\n")
endif()
if(ZARVO_TEST_PCH)
  add_executable(zarvo_test_pch ${ZARVO_TEST_PCH_SOURCE})
  target_link_libraries(zarvo_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(zarvo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  set_target_properties(zarvo_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()

# Compile settings of the test programs and of the header's maker.
function(zarvo_test_compile_settings target)
  target_compile_options(${target} PRIVATE ${ZARVO_TEST_OPTIMIZATION})
  if(NOT ZARVO_TEST_PCH)
    return()
  endif()
  # Position-independent as Qt asks of the programs that link it, so that
  # one precompiled header fits every test program, Qt or not.
  target_compile_options(${target} PRIVATE -fPIC)
  # ccache caches a compile that uses a precompiled header only when told
  # to allow for one; the setting travels with the build, so a fresh
  # machine's ccache needs no configuring.
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()
if(ZARVO_TEST_PCH)
  zarvo_test_compile_settings(zarvo_test_pch)
endif()

# zarvo_add_test_library(<name> <source>...)
# A static library of test code (fixtures, loopback peers, the test mains)
# shared by several test programs, compiled as the test programs are.
function(zarvo_add_test_library name)
  add_library(${name} STATIC ${ARGN})
  zarvo_test_compile_settings(${name})
endfunction()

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
  zarvo_test_compile_settings(${name})
  if(ZARVO_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM zarvo_test_pch)
  endif()
  set(props TIMEOUT 300)
  # Tests on the display share one screen with no window manager: windows
  # of two such tests would stack and their screen grabs see each other.
  if("gui" IN_LIST T_LABELS)
    list(APPEND props RESOURCE_LOCK display)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # The labels are given to the listed cases by a file of our own that ctest
  # reads after the listing: the listing writes its properties out as plain
  # words, which keeps only the first of several labels.
  if(T_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
  foreach(sanitizer ASAN TSAN)
    string(TOLOWER ${sanitizer} label)
    if(label IN_LIST T_LABELS)
      set_property(GLOBAL APPEND PROPERTY ZARVO_${sanitizer}_TESTS ${name})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZARVO_ALL_TESTS ${name})
endfunction()

# Targets that build just the test programs: all of them, and those that each
# sanitizer preset runs.
function(zarvo_finish_tests)
  get_property(all GLOBAL PROPERTY ZARVO_ALL_TESTS)
  add_custom_target(all-tests)
  if(all)
    add_dependencies(all-tests ${all})
  endif()
  foreach(sanitizer ASAN TSAN)
    string(TOLOWER ${sanitizer} label)
    get_property(programs GLOBAL PROPERTY ZARVO_${sanitizer}_TESTS)
    add_custom_target(${label}-tests)
    if(programs)
      add_dependencies(${label}-tests ${programs})
    endif()
  endforeach()
endfunction()
