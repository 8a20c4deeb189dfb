# vf_package(<name> [DEPS dep...] [TEST_DEPS dep...] [NO_TESTS])
#
# One static library per package from every .cpp in the folder except *_test.cpp,
# and one test binary from the *_test.cpp files, labelled with the package name.
function(vf_package name)
  cmake_parse_arguments(P "" "" "DEPS;TEST_DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  list(APPEND srcs ${P_EXTRA_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} ${scope} ${P_DEPS})
  if(srcs)
    vf_warnings(${name})
  endif()
  if(VF_BUILD_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${P_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    vf_warnings(${name}_test)
    vf_less_debug(${name}_test)
    gtest_discover_tests(${name}_test
      PROPERTIES LABELS ${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()

function(vf_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(VF_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Tests, benchmarks and test helpers keep line tables only: full debug
# information was about a third of their compile time and most of their link
# time, while stack traces and sanitizer reports still name files and lines.
set(VF_TEST_DEBUG -g1 CACHE STRING "Debug information option of tests and benchmarks (empty: the build type's)")
function(vf_less_debug target)
  if(VF_TEST_DEBUG)
    target_compile_options(${target} PRIVATE ${VF_TEST_DEBUG})
  endif()
endfunction()
