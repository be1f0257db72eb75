# Test, benchmark and fuzz registration helpers.
include(GoogleTest)
if(MERIDAN_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MERIDAN_BENCH)
  find_package(benchmark REQUIRED)
endif()

# meridan_add_test(<name> LABEL unit|gui|e2e SOURCES ... [LIBS ...] [WORKING_DIRECTORY dir])
# Builds a GoogleTest executable and registers each of its tests with CTest under the label.
function(meridan_add_test name)
  if(NOT MERIDAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;WORKING_DIRECTORY" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  meridan_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()

# meridan_add_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program, not part of the test run.
function(meridan_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  meridan_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# meridan_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
# The sources define LLVMFuzzerTestOneInput. Always builds <name>_replay, which feeds every file of the
# corpus folder to the target once and runs under CTest (label unit). With MERIDAN_FUZZ=ON and clang it
# also builds <name>, the libFuzzer program for open-ended runs.
function(meridan_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  meridan_warnings(${name}_replay)
  set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(MERIDAN_TESTS)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS unit)
  endif()
  if(MERIDAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
endfunction()
