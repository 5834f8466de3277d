# Small helpers shared by every folder's CMakeLists.txt, and the settings every
# target of our own code gets (warnings, precompiled headers).

option(NORVIK_WERROR "Treat warnings in our own code as errors" ON)
option(NORVIK_PRECOMPILED_HEADERS "Precompile the JUCE and standard headers, shared by the targets" ON)

# Every test case fails after this many seconds instead of hanging the run.
set(NORVIK_TEST_TIMEOUT 120 CACHE STRING "Time-out of one test case, in seconds")

# Adds a folder of the tree. A folder that is named but missing (or has no
# CMakeLists.txt) is an error: a typo must not drop a library and its tests.
function(norvik_add_subdirectories dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}: no such folder, or it has no CMakeLists.txt")
  endif()
  add_subdirectory(${dir})
endfunction()

# Warnings used by our own code (never by the JUCE modules). Every target of
# ours gets them through norvik_apply_code_settings; calling this by hand only
# applies them earlier.
function(norvik_warnings target)
  get_target_property(done ${target} NORVIK_WARNINGS_APPLIED)
  if(done)
    return()
  endif()
  set_target_properties(${target} PROPERTIES NORVIK_WARNINGS_APPLIED ON)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  if(NORVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12's flow-based checks report bounds and overlap faults inside the
    # standard library's own string code at -O2 (known false positives): they
    # stay warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overflow
                                               -Wno-error=restrict)
    endif()
  endif()
endfunction()

# norvik_add_test(<name> SOURCES ... [LIBS ...] [GUI])
# One GoogleTest executable, discovered by CTest. GUI tests get a main that
# initialises JUCE and makes the test thread the message thread. Each test case
# has a time-out, so a deadlock fails the test rather than hanging the run.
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${NORVIK_TEST_TIMEOUT})
endfunction()

# norvik_add_benchmark(<name> SOURCES ... [LIBS ...])
# Built only on request: `cmake --build build --target benchmarks` builds them
# all. Never run by CI.
function(norvik_add_benchmark name)
  if(NOT NORVIK_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  norvik_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# --- Settings applied to every target of our code, once the tree is configured.

# The libraries whose users are GUI code: their precompiled header carries the
# GUI modules too. Everything else gets the non-GUI modules only, so the
# GUI-free libraries never see a GUI header.
set(NORVIK_GUI_ROOTS norvik_ui norvik_views)

# Appends to out_var the plain target names that `target` links, directly or
# through the libraries it links (our targets only; JUCE is a leaf).
function(_norvik_linked_targets target out_var)
  set(seen ${${out_var}})
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
      # "$<LINK_LIBRARY:WHOLE_ARCHIVE,name>" and similar wrappers.
      string(REGEX REPLACE "^\\$<[A-Z_]+:([A-Z_]+,)?([^>]+)>$" "\\2" link "${link}")
      if(link MATCHES "^::@" OR link MATCHES "[$<>]" OR NOT TARGET ${link})
        continue()
      endif()
      if(NOT link IN_LIST seen)
        list(APPEND seen ${link})
        get_target_property(imported ${link} IMPORTED)
        if(NOT imported AND NOT link STREQUAL "juce_shared")
          list(APPEND pending ${link})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Standard headers most of our files use, precompiled with the JUCE ones.
set(NORVIK_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <optional> <set> <string> <string_view> <thread> <unordered_map> <utility>
  <variant> <vector>)

function(_norvik_precompile target)
  get_target_property(sources ${target} SOURCES)
  set(has_cxx OFF)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      set(has_cxx ON)
    endif()
  endforeach()
  if(NOT has_cxx)
    return()
  endif()
  set(linked)
  _norvik_linked_targets(${target} linked)
  set(headers ${NORVIK_PCH_STANDARD_HEADERS})
  set(links Threads::Threads)
  set(label "")
  if("juce_shared" IN_LIST linked)
    list(APPEND headers <juce_core/juce_core.h> <juce_events/juce_events.h>
         <juce_data_structures/juce_data_structures.h>)
    list(APPEND links juce_shared)
    string(APPEND label "_juce")
    set(gui OFF)
    foreach(root IN LISTS NORVIK_GUI_ROOTS)
      if(target STREQUAL root OR root IN_LIST linked)
        set(gui ON)
      endif()
    endforeach()
    if(gui)
      list(APPEND headers <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)
      string(APPEND label "_gui")
    endif()
  endif()
  if("GTest::gtest" IN_LIST linked)
    list(APPEND headers <gtest/gtest.h>)
    list(APPEND links GTest::gtest)
    string(APPEND label "_gtest")
  endif()
  if("GTest::gmock" IN_LIST linked)
    list(APPEND headers <gmock/gmock.h>)
    list(APPEND links GTest::gmock)
    string(APPEND label "_gmock")
  endif()
  # g++ refuses a header precompiled with other -fPIC/-fPIE settings, so
  # executables and libraries each have their own.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(kind exe)
  else()
    set(kind lib)
  endif()
  _norvik_shared_pch(holder ${kind} "${label}" "${headers}" "${links}")
  target_precompile_headers(${target} REUSE_FROM ${holder})
  add_dependencies(${target} ${holder})
endfunction()

# One precompiled header per set of headers and kind of target, built by a
# small target of its own and reused by every target needing that set: a
# precompiled JUCE header is a few hundred megabytes, one per target filled
# the disk.
function(_norvik_shared_pch out_var kind label headers links)
  set(holder norvik_pch_${kind}${label})
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/precompiled/${holder}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the shared precompiled header.\n")
    add_library(${holder} OBJECT ${source})
    target_link_libraries(${holder} PRIVATE ${links})
    if(kind STREQUAL "exe")
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${holder} PRIVATE -fPIE)
    endif()
    norvik_warnings(${holder})
    target_precompile_headers(${holder} PRIVATE ${headers})
  endif()
  set(${out_var} ${holder} PARENT_SCOPE)
endfunction()

function(_norvik_apply_to_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    norvik_warnings(${target})
    if(NORVIK_PRECOMPILED_HEADERS)
      _norvik_precompile(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _norvik_apply_to_directory(${subdir})
  endforeach()
endfunction()

# Called once at the end of the top CMakeLists.txt: every target of our code,
# tests and tools included, gets the warnings and its precompiled header. The
# JUCE modules (juce-shared/) keep their own settings.
function(norvik_apply_code_settings)
  get_property(subdirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    if(NOT subdir STREQUAL "${CMAKE_SOURCE_DIR}/juce-shared")
      _norvik_apply_to_directory(${subdir})
    endif()
  endforeach()
endfunction()
