# Run after a unit test binary is linked (cmake -P): lists its cases and writes one CTest test per test suite,
# run with a filter on that suite, so a suite's cases share one process start (a sanitized process costs about
# half a second of processor time to start and end, and most unit cases take far less).
# Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_PREFIX (a name prefix, may be empty), WORKING_DIRECTORY, TIMEOUT,
# TEST_ENVIRONMENT, TEST_ENVIRONMENT_MODIFICATION, LEAK_SUPPRESSIONS (the leak checker's list of what the display
# libraries keep for the life of the process: unit cases draw text too, through the font library).
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite line starts at the first column and ends with "." (a typed or parameterised suite may add a comment).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(environment "${TEST_ENVIRONMENT};LSAN_OPTIONS=suppressions=${LEAK_SUPPRESSIONS}:print_suppressions=0")
set(script "")
foreach(suite IN LISTS suites)
  set(name "${TEST_PREFIX}${suite}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${environment}]==]"
    " ENVIRONMENT_MODIFICATION [==[${TEST_ENVIRONMENT_MODIFICATION}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
