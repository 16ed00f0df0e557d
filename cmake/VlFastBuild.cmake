# Build-time savings for the test programs. `make test` builds everything
# twice (release and sanitizers) and runs every test in both, on machines with
# as few as two cores; what each test source or test process would pay again
# and again is paid once here.

# Test sources are compiled in batches: most of what a test source costs is
# GoogleTest and the standard headers, read and instantiated once per batch
# instead of once per file. Names in a test file's anonymous namespace must
# therefore differ from those of the other test files of its folder (the
# compiler says so when they don't).
option(VL_UNITY "Compile the test programs in batches of sources" ON)
set(VL_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one batch")

# The sanitizer build registers one CTest test per GoogleTest suite: each
# sanitized process spends most of a second starting and leak-checking, which
# per test was most of the sanitizer run. The release build keeps one CTest
# test per GoogleTest test.
if(VL_SANITIZE)
  set(vl_per_suite_default ON)
else()
  set(vl_per_suite_default OFF)
endif()
option(VL_CTEST_PER_SUITE "Register one CTest test per GoogleTest suite" ${vl_per_suite_default})

set(VL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# vl_fast_tests(<target>)
function(vl_fast_tests target)
  if(VL_UNITY)
    # The batches name their sources relative to the source folder (found
    # through its include path) rather than by absolute path as CMake's own
    # unity builds do, so that a batch compiled in one clone is a ccache hit
    # in the next.
    get_target_property(srcs ${target} SOURCES)
    set(others ${srcs})
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    list(FILTER others EXCLUDE REGEX "\\.cpp$")
    list(SORT srcs)
    set(batches)
    set(text "")
    set(count 0)
    list(LENGTH srcs left)
    foreach(src IN LISTS srcs)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
      math(EXPR left "${left} - 1")
      if(count EQUAL VL_UNITY_BATCH OR left EQUAL 0)
        list(LENGTH batches index)
        set(batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${index}.cpp)
        # Written only when its text changes, so reconfiguring rebuilds nothing.
        file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
        list(APPEND batches ${batch})
        set(text "")
        set(count 0)
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${batches} ${others})
    # In a batch a fixture in an anonymous namespace sits in an included
    # file, which GCC warns about for every test of the fixture.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # A position-dependent program needs no relocating at start-up: the
  # sanitized test programs otherwise relocate and copy tens of megabytes of
  # instrumentation data in every test process.
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# vl_discover_suites(<target> [PROPERTIES <name> <value>...])
# Registers "<target>:<Suite>" for every GoogleTest suite of the program,
# running the suite's tests with --gtest_filter=<Suite>.*. The list is read
# from the program after every build, like gtest_discover_tests does.
function(vl_discover_suites target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(props)
  foreach(p IN LISTS ARG_PROPERTIES)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_props.txt "${props}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D NAME=${target}
            -D OUT=${suites_file} -D PROPS=${CMAKE_CURRENT_BINARY_DIR}/${target}_props.txt
            -P ${VL_CMAKE_DIR}/VlGTestSuites.cmake
    BYPRODUCTS ${suites_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites_file}]==])\n"
    "  include([==[${suites_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
