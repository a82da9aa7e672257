# Helpers shared by every package.
#
#   zorv_add_package(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#     A shared library with include/<name>/ as its public headers.
#   zorv_add_tests(<package> SOURCES ... [DEPS ...] [EMULATOR <wrapper>] [ENVIRONMENT ...] [SERIAL])
#     One GoogleTest executable <package>_tests; every case is registered with CTest.
#   zorv_build_fast(<target> zorv_pch|zorv_test_pch [NO_UNITY])
#     The shared precompiled header and unity batches for a target made by hand.
#   zorv_add_bench(<name> SOURCES ... [DEPS ...])
#     A Google Benchmark executable, run by the `bench` target, never by CTest.

set(ZORV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  -Wno-subobject-linkage) # coroutine frames of file-local types in unity batches
set(ZORV_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QObject> <QVariant> <QHash> <QList> <QDateTime>
  <memory> <functional> <optional> <string> <vector> <map> <unordered_map>
  <nlohmann/json.hpp>)

# One precompiled header for every library and one (with GoogleTest) for every test
# executable, each built once and reused: a header per target cost more than it saved.
# GCC takes a precompiled header only when the optimisation and code-generation flags
# match, so the two carry the same flags as the targets that reuse them.
# -DZORV_NO_PCH=ON builds without them.
function(_zorv_pch_target name)
  set(src ${CMAKE_BINARY_DIR}/zorv_pch/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Only here to build the precompiled header.\n")
  endif()
  add_library(${name} OBJECT ${src})
  target_compile_options(${name} PRIVATE ${ZORV_WARNINGS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()
if(NOT ZORV_NO_PCH)
  _zorv_pch_target(zorv_pch ${ZORV_PCH_HEADERS})
  target_link_libraries(zorv_pch PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
  if(ZORV_BUILD_TESTS)
    _zorv_pch_target(zorv_test_pch ${ZORV_PCH_HEADERS} <gtest/gtest.h>)
    target_link_libraries(zorv_test_pch PRIVATE Qt6::Core nlohmann_json::nlohmann_json GTest::gtest)
  endif()
endif()

# zorv_build_fast(<target> zorv_pch|zorv_test_pch [NO_UNITY]): the shared precompiled header
# and unity batches, for targets made without zorv_add_package / zorv_add_tests. The target
# must define QT_NO_KEYWORDS like the precompiled header.
function(zorv_build_fast target pch)
  cmake_parse_arguments(ARG "NO_UNITY" "" "" ${ARGN})
  if(NOT ZORV_NO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
  if(ZORV_UNITY AND NOT ARG_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZORV_UNITY_BATCH})
  endif()
endfunction()

function(zorv_add_package name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${ZORV_WARNINGS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  zorv_build_fast(${name} zorv_pch)
endfunction()

function(zorv_add_tests package)
  if(NOT ZORV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "EMULATOR;TARGET;TZ_TESTS" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  set(target ${package}_tests)
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${package} testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${ZORV_WARNINGS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS
    ZORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  zorv_build_fast(${target} zorv_test_pch)
  # Test properties cannot carry a list through test discovery, so the environment
  # goes in front of the command and the time zone is an argument of the test main.
  set(launcher /usr/bin/env QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT} ${ARG_EMULATOR})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE) # cases that start processes of their own and race with others under load
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    EXTRA_ARGS --zorv-tz=UTC
    PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
  # Cases that depend on the local day run a second time east of UTC.
  if(ARG_TZ_TESTS)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      EXTRA_ARGS --zorv-tz=Asia/Shanghai
      TEST_FILTER ${ARG_TZ_TESTS}
      TEST_SUFFIX .Shanghai
      PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
  endif()
endfunction()

function(zorv_add_bench name)
  if(NOT ZORV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  if(TARGET testsupport_run_task)
    target_link_libraries(${name} PRIVATE testsupport_run_task)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ZORV_WARNINGS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  set_property(GLOBAL APPEND PROPERTY ZORV_BENCHES ${name})
endfunction()
