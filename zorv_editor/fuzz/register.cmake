# The fuzz target of the block-editor JSON readers needs clang's libFuzzer; the main build
# uses g++, so it is a small project of its own built with clang (fuzz/CMakeLists.txt).
# Without clang and the runtime it is skipped.
if(NOT ZORV_BUILD_TESTS)
  return()
endif()
# The fuzzer carries clang's address and undefined-behaviour checks itself, in every build; it links
# the main build's CRDT library, which in a sanitized build brings g++'s sanitizer runtime, and the
# two runtimes cannot share a process.
if(ZORV_SANITIZE)
  message(STATUS "zorv_editor: the fuzz test runs checked in the unsanitized builds only")
  return()
endif()
find_program(ZORV_EDITOR_CLANGXX NAMES clang++ clang++-14)
set(_editor_fuzzer_runtime "")
if(ZORV_EDITOR_CLANGXX)
  execute_process(COMMAND ${ZORV_EDITOR_CLANGXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
    OUTPUT_VARIABLE _editor_fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT (ZORV_EDITOR_CLANGXX AND IS_ABSOLUTE "${_editor_fuzzer_runtime}" AND EXISTS "${_editor_fuzzer_runtime}"))
  message(STATUS "zorv_editor: clang with libFuzzer not found; the fuzz test is not registered")
  return()
endif()
include(ExternalProject)
set(_editor_fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
set(_editor_fuzz_args
  -DCMAKE_CXX_COMPILER=${ZORV_EDITOR_CLANGXX}
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH}
  -DZORV_ROOT_DIR=${CMAKE_SOURCE_DIR}
  -DZORV_CRDT_LIBRARY=$<TARGET_FILE:crdt>)
if(CCACHE_PROGRAM)
  list(APPEND _editor_fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
ExternalProject_Add(zorv_editor_fuzzer_build
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
  BINARY_DIR ${_editor_fuzz_dir}
  CMAKE_ARGS ${_editor_fuzz_args}
  DEPENDS crdt
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_editor_fuzz_dir}/zorv_editor_fuzzer)
file(MAKE_DIRECTORY ${_editor_fuzz_dir}/corpus ${_editor_fuzz_dir}/artifacts)
# Bounded: at most 200000 inputs or 15 seconds, whichever comes first. The stored-note
# corpus of the tests seeds it.
add_test(NAME zorv_editor_fuzz
  COMMAND ${_editor_fuzz_dir}/zorv_editor_fuzzer
    -runs=200000 -max_total_time=15 -max_len=8192 -timeout=10 -rss_limit_mb=2048 -seed=1
    -dict=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/block_json.dict
    -artifact_prefix=${_editor_fuzz_dir}/artifacts/
    ${_editor_fuzz_dir}/corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/block_notes)
set_tests_properties(zorv_editor_fuzz PROPERTIES TIMEOUT 120
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0;UBSAN_OPTIONS=print_stacktrace=1")
