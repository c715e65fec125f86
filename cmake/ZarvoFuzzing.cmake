# zarvo_add_fuzzer(<name> SOURCES ... [LIBS ...])
#
# A fuzz target defines LLVMFuzzerTestOneInput. Its seed corpus is the folder
# fuzz/corpus/<name> (files in the source tree) plus whatever the target's
# own seed writer puts there at build time.
#   ZARVO_FUZZ=ON (the fuzz preset, clang): a libFuzzer program <name>, part of
#     the fuzz-targets target; run.sh runs each over its corpus for a bounded time.
#   otherwise: a replay program <name>_replay that feeds every corpus file to
#     the target once, registered as a test (label asan), so each build checks
#     the corpus still runs clean.
function(zarvo_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(ZARVO_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    set_property(GLOBAL APPEND PROPERTY ZARVO_FUZZERS ${name})
  else()
    # The replay main is compiled once for all replay programs.
    if(NOT TARGET zarvo_fuzz_replay_main)
      add_library(zarvo_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    endif()
    add_executable(${name}_replay ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE zarvo_fuzz_replay_main ${F_LIBS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS asan TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY ZARVO_ASAN_TESTS ${name}_replay)
    set_property(GLOBAL APPEND PROPERTY ZARVO_ALL_TESTS ${name}_replay)
  endif()
endfunction()

function(zarvo_finish_fuzzers)
  get_property(fuzzers GLOBAL PROPERTY ZARVO_FUZZERS)
  add_custom_target(fuzz-targets)
  if(fuzzers)
    add_dependencies(fuzz-targets ${fuzzers})
  endif()
endfunction()
