# Small helpers shared by every folder's CMakeLists.txt.

# Adds a folder when it has a CMakeLists.txt, so folders can appear one at a time.
function(norvik_add_subdirectories dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Warnings used by our own code (never by the JUCE modules).
function(norvik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# norvik_add_test(<name> SOURCES ... [LIBS ...] [GUI])
# One GoogleTest executable, discovered by CTest. GUI tests get a main that
# initialises JUCE and makes the test thread the message thread.
function(norvik_add_test name)
  if(NOT NORVIK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  norvik_warnings(${name})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE norvik_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE norvik_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# norvik_add_benchmark(<name> SOURCES ... [LIBS ...])
# Built with the tree (target "benchmarks" builds them all), never run by CI.
function(norvik_add_benchmark name)
  if(NOT NORVIK_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  norvik_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()
