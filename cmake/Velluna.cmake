# vl_folder_library(<target> [DIRS <subdir>...] [EXCLUDE <regex>...])
# Makes one static library of every .cpp under the folder (or the listed
# sub-folders), leaving out tests/ and files named main.cpp.
function(vl_folder_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(srcs)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(rx IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# vl_folder_tests(<target> LIBS <libs>...)
# One GoogleTest program per folder from <folder>/tests/*.cpp, registered
# with CTest test by test.
function(vl_folder_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT VL_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_link_libraries(${target} PRIVATE vl_test_support)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                                  ENVIRONMENT_MODIFICATION "VL_BIN_DIR=set:${CMAKE_BINARY_DIR}/bin")
  # (Two properties: a list in one property would be split by the test
  # discovery and lose its second entry.)
endfunction()
