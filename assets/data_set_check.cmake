# Run by every build after the data set step: when a file of the set is
# missing from the program folder (someone deleted it to have the generated
# one back), the generator runs again and writes what is missing; it still
# leaves every other file alone. The generator lists the set's files in
# .data_set_files; without that list there is nothing to compare. A symbolic
# link in a file's place is there even when it leads nowhere: the generator
# keeps it as someone's, so it is not missing either.
#   cmake -DFOLDER=<program folder> -DGENERATOR=<zarvo_make_data_set>
#         -DSUPPRESSIONS=<thread sanitizer suppressions> -P data_set_check.cmake
set(list "${FOLDER}/.data_set_files")
if(NOT EXISTS "${list}")
  return()
endif()
file(STRINGS "${list}" names)
set(missing "")
foreach(name IN LISTS names)
  if(NOT name STREQUAL "" AND NOT EXISTS "${FOLDER}/${name}" AND NOT IS_SYMLINK "${FOLDER}/${name}")
    set(missing "${name}")
    break()
  endif()
endforeach()
if(missing STREQUAL "")
  return()
endif()
message(STATUS "${missing} is missing from ${FOLDER}: writing the data set again")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          TSAN_OPTIONS=suppressions=${SUPPRESSIONS} ${GENERATOR} ${FOLDER}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zarvo_make_data_set failed (${result})")
endif()
