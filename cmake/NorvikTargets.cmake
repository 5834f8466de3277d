# Small helpers shared by every folder's CMakeLists.txt, and the settings every
# target of our own code gets (warnings, debug information, precompiled headers).
#
# One library per layer: a layer's top folder creates its library (and its test
# program), the folders below add their sources to it with target_sources and
# their tests with norvik_test_sources.

option(NORVIK_WERROR "Treat warnings in our own code as errors" ON)
option(NORVIK_PRECOMPILED_HEADERS "Precompile the JUCE, standard and test headers, one per kind of target" ON)
# A tree that compiles few test files (the ThreadSanitizer subset) saves more
# disk than time with their two headers precompiled.
option(NORVIK_TEST_PRECOMPILED_HEADERS "Precompile the headers of the tests' code too" ON)
set(NORVIK_TEST_SUBSET "" CACHE STRING "Build only the test programs and sources of this set (tsan)")
# Line tables are enough for backtraces, sanitizer reports and stepping; the
# full form (variables, types) makes the objects three times larger and the
# compiles a third slower.
set(NORVIK_DEBUG_INFO lines CACHE STRING "Debug information of our objects and JUCE's: lines or full")
set_property(CACHE NORVIK_DEBUG_INFO PROPERTY STRINGS lines full)

# Every test case fails after this many seconds instead of hanging the run.
set(NORVIK_TEST_TIMEOUT 120 CACHE STRING "Time-out of one test case, in seconds")

# Adds a folder of the tree. A folder that is named but missing (or has no
# CMakeLists.txt) is an error: a typo must not drop sources and their tests.
function(norvik_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}: no such folder, or it has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# norvik_library(<name> [GUI] [SOURCES ...])
# A static library of ours. GUI marks the libraries that draw: their users get
# the precompiled header with the GUI modules; everything else never sees a
# GUI header.
function(norvik_library name)
  cmake_parse_arguments(L "GUI" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  set_target_properties(${name} PROPERTIES NORVIK_GUI ${L_GUI})
endfunction()

# A test set: the programs one sanitizer build compiles and runs.
function(_norvik_add_to_set set program)
  if(NOT TARGET norvik_${set})
    add_custom_target(norvik_${set})
  endif()
  add_dependencies(norvik_${set} ${program})
  set_property(GLOBAL APPEND PROPERTY NORVIK_TEST_SET_${set} ${program})
  set_property(GLOBAL APPEND PROPERTY NORVIK_TEST_SETS ${set})
endfunction()

# Writes each set's label expression; called once the tree is configured.
function(norvik_write_test_sets)
  get_property(sets GLOBAL PROPERTY NORVIK_TEST_SETS)
  list(REMOVE_DUPLICATES sets)
  foreach(set IN LISTS sets)
    get_property(programs GLOBAL PROPERTY NORVIK_TEST_SET_${set})
    list(JOIN programs "|" alternatives)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/test-sets/${set}.labels CONTENT "^(${alternatives})$\n")
  endforeach()
endfunction()

# norvik_test_program(<name> [GUI|MESSAGE_LOOP] [WINDOW_MANAGER] [SANITIZED <set>...] [LIBS ...])
# One GoogleTest program per layer, discovered by CTest; the folders below add
# their test sources with norvik_test_sources. GUI programs (they draw) and
# MESSAGE_LOOP ones (no drawing) get a main that initialises JUCE and makes
# the test thread the message thread;
# WINDOW_MANAGER runs every test case on an X server of its own with a window
# manager. Each test case has a time-out, so a deadlock fails the test rather
# than hanging the run. The tests carry the program's name as their label.
# The programs are built into bin/ of the build tree, beside the program.
# SANITIZED names the sets the program belongs to (gui-free: the
# AddressSanitizer build; tsan: the ThreadSanitizer build): the target of a
# set's name (norvik_gui-free, norvik_tsan) builds its programs, and
# test-sets/<set>.labels in the build folder holds the label expression that
# selects their tests (ctest -L).
function(norvik_test_program name)
  if(NOT NORVIK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;MESSAGE_LOOP;WINDOW_MANAGER" "" "LIBS;SANITIZED" ${ARGN})
  if(NORVIK_TEST_SUBSET AND NOT NORVIK_TEST_SUBSET IN_LIST T_SANITIZED)
    return()
  endif()
  add_executable(${name})
  foreach(set IN LISTS T_SANITIZED)
    _norvik_add_to_set(${set} ${name})
  endforeach()
  # Beside the program in bin/: what they load from <bin>/../lib (the update
  # client, the simulated driver) they find as the program does.
  set_target_properties(${name} PROPERTIES NORVIK_GUI ${T_GUI} NORVIK_TEST ON
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(T_GUI OR T_MESSAGE_LOOP OR T_WINDOW_MANAGER)
    target_link_libraries(${name} PRIVATE norvik_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE norvik_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_WINDOW_MANAGER)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/test-support/x11/with_window_manager.sh)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${NORVIK_TEST_TIMEOUT} LABELS ${name})
endfunction()

# The tests' own code (NORVIK_TEST: the test programs, the test support and
# the precompiled header they share, which must match them) is compiled at
# -O1: a third faster to build than -O2, and the libraries they test keep
# the program's optimisation.
function(_norvik_test_code_settings target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# norvik_test_sources(<program> <source>... [TSAN <source>...] [LIBS <lib>...] [INCLUDES <dir>...])
# Adds a folder's test sources (and what they link) to its layer's program.
# The sources after TSAN are the ones the ThreadSanitizer build compiles and
# runs (tests of threads meeting); a tree configured with
# -DNORVIK_TEST_SUBSET=tsan builds only those, in the programs of that set.
function(norvik_test_sources program)
  if(NOT NORVIK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "TSAN;LIBS;INCLUDES" ${ARGN})
  if(NOT TARGET ${program})
    if(NORVIK_TEST_SUBSET)
      return()
    endif()
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: test program ${program} is not defined (yet)")
  endif()
  if(NORVIK_TEST_SUBSET STREQUAL "tsan")
    set(T_UNPARSED_ARGUMENTS ${T_TSAN})
  else()
    list(APPEND T_UNPARSED_ARGUMENTS ${T_TSAN})
  endif()
  set(sources)
  foreach(source IN LISTS T_UNPARSED_ARGUMENTS)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  if(NOT sources)
    return()
  endif()
  target_sources(${program} PRIVATE ${sources})
  if(T_LIBS)
    target_link_libraries(${program} PRIVATE ${T_LIBS})
  endif()
  if(T_INCLUDES)
    target_include_directories(${program} PRIVATE ${T_INCLUDES})
  endif()
endfunction()

# norvik_tool(<name> [ON_REQUEST] SOURCES ... LIBS ...)
# A program of ours besides the application: render tools the tests run, and
# (ON_REQUEST) programs built only when asked for by name.
function(norvik_tool name)
  cmake_parse_arguments(P "ON_REQUEST;GUI" "" "SOURCES;LIBS" ${ARGN})
  if(P_ON_REQUEST)
    add_executable(${name} EXCLUDE_FROM_ALL ${P_SOURCES})
  else()
    add_executable(${name} ${P_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES NORVIK_GUI ${P_GUI})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()

# norvik_fuzz_target(<name> <source>... CORPUS <dir> [LIBS ...])
# In the fuzz build (NORVIK_FUZZ, clang, scripts/fuzz-*.sh) the libFuzzer
# program. Elsewhere a program that runs the target once over its stored
# corpus, which the test command runs (the AddressSanitizer build too).
function(norvik_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "LIBS" ${ARGN})
  list(TRANSFORM F_UNPARSED_ARGUMENTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(NORVIK_FUZZ)
    add_executable(${name} ${F_UNPARSED_ARGUMENTS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  elseif(NORVIK_BUILD_TESTS)
    set(name ${name}_replay)
    add_executable(${name} ${F_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/test-support/fuzz/ReplayMain.cpp)
    add_test(NAME FuzzCorpus.${name} COMMAND ${name} ${F_CORPUS})
    set_tests_properties(FuzzCorpus.${name} PROPERTIES TIMEOUT ${NORVIK_TEST_TIMEOUT} LABELS ${name}
      PASS_REGULAR_EXPRESSION "replay: [1-9][0-9]* inputs ran")
    _norvik_add_to_set(gui-free ${name})
  else()
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES NORVIK_NO_PCH ON)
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
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/benchmarks)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# Warnings used by our own code (never by the JUCE modules).
function(norvik_warnings target)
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

# The last -g option wins, whatever the build type or the sanitizer scripts set.
# Debug sections are written compressed (the programs' are compressed again
# when linked): the trees take half the disk for a few seconds more linking.
function(norvik_debug_info target)
  if(NORVIK_DEBUG_INFO STREQUAL "lines")
    target_compile_options(${target} PRIVATE $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Debug>>:-g1>)
  endif()
  target_compile_options(${target} PRIVATE -gz)
endfunction()

# --- Precompiled headers: one per kind of target, chosen by what the target
# says it is (library or program, GUI or not, test or not), never by walking
# what it links.

# Standard headers most of our files use, precompiled with the JUCE ones.
set(NORVIK_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <optional> <set> <string> <string_view> <thread> <unordered_map> <utility>
  <variant> <vector>)

# Every object of ours is position independent, programs' too, so a library
# and a program of one kind share one precompiled header.
function(_norvik_shared_pch out_var gui test)
  set(holder norvik_pch)
  set(headers ${NORVIK_PCH_STANDARD_HEADERS} <juce_core/juce_core.h> <juce_events/juce_events.h>
              <juce_data_structures/juce_data_structures.h>)
  set(links juce_shared Threads::Threads)
  if(gui)
    string(APPEND holder _gui)
    list(APPEND headers <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)
  endif()
  if(test)
    string(APPEND holder _test)
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    list(APPEND links GTest::gtest GTest::gmock)
  endif()
  if(NOT TARGET ${holder})
    set(source ${PROJECT_BINARY_DIR}/precompiled/${holder}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the shared precompiled header.\n")
    add_library(${holder} OBJECT ${source})
    target_link_libraries(${holder} PRIVATE ${links})
    set_target_properties(${holder} PROPERTIES NORVIK_TEST "${test}")
    _norvik_code_settings(${holder})
    target_precompile_headers(${holder} PRIVATE ${headers})
  endif()
  set(${out_var} ${holder} PARENT_SCOPE)
endfunction()

function(_norvik_precompile target)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
    return()
  endif()
  get_target_property(gui ${target} NORVIK_GUI)
  get_target_property(test ${target} NORVIK_TEST)
  _norvik_shared_pch(holder "${gui}" "${test}")
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

function(_norvik_code_settings target)
  norvik_warnings(${target})
  norvik_debug_info(${target})
  get_target_property(test ${target} NORVIK_TEST)
  if(test)
    _norvik_test_code_settings(${target})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # Position independent like the libraries (still linked as a PIE).
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

function(_norvik_apply_to_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^norvik_pch")
      continue()
    endif()
    _norvik_code_settings(${target})
    get_target_property(no_pch ${target} NORVIK_NO_PCH)
    get_target_property(test ${target} NORVIK_TEST)
    if(test AND NOT NORVIK_TEST_PRECOMPILED_HEADERS)
      set(no_pch ON)
    endif()
    if(NORVIK_PRECOMPILED_HEADERS AND NOT no_pch)
      _norvik_precompile(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _norvik_apply_to_directory(${subdir})
  endforeach()
endfunction()

# Called once at the end of the top CMakeLists.txt: every target of our code,
# tests and tools included, gets the warnings, the debug information setting
# and its precompiled header. NORVIK_NO_PCH keeps the shared precompiled
# headers from targets that compile with flags of their own (the fuzz
# targets: a header precompiled without them does not fit) and from those
# that use no JUCE (Tenvisk, the simulated driver). The JUCE modules
# (juce-shared/) keep their own warnings.
function(norvik_apply_code_settings)
  norvik_debug_info(juce_shared)
  get_property(subdirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    if(NOT subdir STREQUAL "${PROJECT_SOURCE_DIR}/juce-shared")
      _norvik_apply_to_directory(${subdir})
    endif()
  endforeach()
endfunction()
