# Both builds compile GoogleTest from the sources that Debian ships, so the
# Windows test executables get a GoogleTest built by the same cross compiler.
set(MARVOX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(CMAKE_CXX_VISIBILITY_PRESET default)
add_subdirectory(${MARVOX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
include(GoogleTest)

# Registers a GoogleTest executable; under Wine the cases are listed through
# the cross-compiling emulator, which is slow to start, hence the timeouts.
# An optional resource lock keeps its cases from running beside others that
# take the same lock.
function(marvox_add_gtest target)
  set(lock "")
  if(ARGC GREATER 1)
    set(lock RESOURCE_LOCK ${ARGV1})
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  # Under Wine the runner starts a test program again that Wine ended before
  # it started, which it can tell of GoogleTest programs only.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 runner)
    list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 1 -1 runnerArguments)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${runner} --googletest ${runnerArguments})
  endif()
  marvox_discover_gtests(${target} PROPERTIES ${lock})
endfunction()

# Registers the cases of a GoogleTest executable registered already once
# more, as PREFIX.<case>, those of FILTER (a --gtest_filter), with the
# environment given (NAME=VALUE...): the same tests against another program.
function(marvox_add_gtest_again target prefix filter)
  marvox_discover_gtests(${target} TEST_PREFIX ${prefix}. TEST_FILTER ${filter} PROPERTIES ENVIRONMENT "${ARGN}")
endfunction()

function(marvox_discover_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PROPERTIES")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_TYPES NO_PRETTY_VALUES
    ${ARG_UNPARSED_ARGUMENTS}
    PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()
