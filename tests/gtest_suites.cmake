# Registers one CTest test per GoogleTest suite of a test executable, run with
# a filter for that suite. One process per suite instead of one per test case:
# starting a sanitized process with its application object costs more than
# most test cases themselves, and suite names never carry parameter values.
#
# Run after the executable is built:
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D TEST_PREFIX=... -D TEST_TIMEOUT=... -P gtest_suites.cmake
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listing_result}):\n${listing}\n${listing_errors}")
endif()

# Suite lines start in the first column and end in "." (typed suites add a
# "# TypeParam" comment); test lines are indented.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(test_name "${TEST_PREFIX}.${suite}")
    string(APPEND content
      "add_test([==[${test_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${test_name}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
      " TIMEOUT ${TEST_TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
