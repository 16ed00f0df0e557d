# Run after a test program is built (see vl_discover_suites): lists its
# GoogleTest suites and writes one add_test per suite into OUT.
# -D EXE=<program> -D NAME=<test name prefix> -D OUT=<file> -D PROPS=<file>
execute_process(COMMAND ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}${errors}")
endif()
file(READ ${PROPS} props)
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end the suite name with a dot
  # (typed and parameterised suites may carry a comment after it).
  if(line MATCHES "^([A-Za-z_][^ .]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    set(test_name "${NAME}:${suite}")
    string(APPEND script
      "add_test([==[${test_name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${test_name}]==] PROPERTIES${props})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXE} lists no test suites")
endif()
file(WRITE ${OUT} "${script}")
