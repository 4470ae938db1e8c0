# The kinds of target that the folders are made of. Each takes the sources of its folder and its subfolders.

function(qdata_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 raises these on sound uses of std::string and std::variant when it optimises.
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-maybe-uninitialized)
  endif()
endfunction()

# qdata_library(<name> <dependency>...): one folder of the module, as qdata_<name>.
function(qdata_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  add_library(qdata_${name} STATIC ${sources})
  target_include_directories(qdata_${name} PUBLIC "${PROJECT_SOURCE_DIR}/qData")
  target_link_libraries(qdata_${name} PUBLIC ${ARGN})
  set_target_properties(qdata_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  qdata_warnings(qdata_${name})
endfunction()

set(QDATA_TEST_TIMEOUT 300 CACHE STRING "Seconds that one test may take")

# qdata_tests(<label> <dependency>...): one folder of tests, as <label>_tests.
function(qdata_tests label)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  add_executable(${label}_tests ${sources})
  target_link_libraries(${label}_tests PRIVATE ${ARGN} GTest::gmock_main)
  qdata_warnings(${label}_tests)
  gtest_discover_tests(${label}_tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES LABELS ${label} TIMEOUT ${QDATA_TEST_TIMEOUT})
endfunction()
