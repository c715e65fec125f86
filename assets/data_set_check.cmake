# Run by every build after the data set step: when a file the generator's
# record names is missing from the program folder (a user deleted it to have
# the generated one back), the generator runs again and writes what is
# missing; it still leaves every other file alone. Without a record there is
# nothing to compare, and the data set step runs the generator anyway.
#   cmake -DFOLDER=<program folder> -DGENERATOR=<zarvo_make_data_set>
#         -DSUPPRESSIONS=<thread sanitizer suppressions> -P data_set_check.cmake
set(record "${FOLDER}/.data_set_record")
if(NOT EXISTS "${record}")
  return()
endif()
file(STRINGS "${record}" entries REGEX "^[0-9a-f]+ ")
set(missing "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-f]+ " "" name "${entry}")
  if(NOT EXISTS "${FOLDER}/${name}")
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
