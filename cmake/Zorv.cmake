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
#   zorv_link_objects_of(<executable> <target>...)
#     Links the objects of the targets and of every package library they reach into
#     <executable>, with the outside libraries they link, instead of the shared libraries.

set(ZORV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  -Wno-subobject-linkage) # coroutine frames of file-local types in unity batches
# Warnings that mean undefined behaviour stop the build: a reference to a temporary that has gone,
# memory used after it is freed, a write or read past an object, freeing what the heap did not
# give, a null passed where a pointer must be one, a format string from data, a missing return.
# A sanitized build keeps them as warnings: g++ reasons about the checks it adds as well, and
# reports accesses on paths that only those checks make.
if(NOT ZORV_SANITIZE)
  list(APPEND ZORV_WARNINGS -Werror=dangling-pointer -Werror=use-after-free -Werror=return-local-addr
    -Werror=array-bounds -Werror=stringop-overflow -Werror=stringop-overread -Werror=free-nonheap-object
    -Werror=mismatched-new-delete -Werror=nonnull -Werror=format-security -Werror=return-type)
endif()
# How long one case may take (seconds): the sanitizers' checks make a case several times slower.
set(ZORV_TEST_TIMEOUT 300)
set(ZORV_PROGRAM_TEST_TIMEOUT 120) # the cases that start the real program
if(ZORV_SANITIZE)
  set(ZORV_TEST_TIMEOUT 1500)
  set(ZORV_PROGRAM_TEST_TIMEOUT 900)
endif()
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
  set_property(GLOBAL APPEND PROPERTY ZORV_PACKAGE_LIBRARIES ${name})
  # What the library links outside our packages, for an executable that holds its objects
  # (zorv_link_objects_of): filled once the folder is read, where those names are known.
  add_library(${name}_outside INTERFACE)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _zorv_fill_outside [[${name}]])")
endfunction()

function(_zorv_fill_outside name)
  get_property(packages GLOBAL PROPERTY ZORV_PACKAGE_LIBRARIES)
  get_target_property(deps ${name} LINK_LIBRARIES)
  set(outside)
  foreach(d IN LISTS deps)
    if(d MATCHES "^::@" OR d IN_LIST packages) # "::@": the folder that linked the next items
      continue()
    endif()
    if(TARGET ${d})
      get_target_property(type ${d} TYPE)
      if(type STREQUAL "OBJECT_LIBRARY")
        continue()
      endif()
    endif()
    list(APPEND outside ${d})
  endforeach()
  target_link_libraries(${name}_outside INTERFACE ${outside})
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
    PROPERTIES TIMEOUT ${ZORV_TEST_TIMEOUT} RUN_SERIAL ${serial})
  # Cases that depend on the local day run a second time east of UTC.
  if(ARG_TZ_TESTS)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      EXTRA_ARGS --zorv-tz=Asia/Shanghai
      TEST_FILTER ${ARG_TZ_TESTS}
      TEST_SUFFIX .Shanghai
      PROPERTIES TIMEOUT ${ZORV_TEST_TIMEOUT} RUN_SERIAL ${serial})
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

# Outside libraries that the symbols looked up at start are found in most (the program's and those
# of every library it loads, LD_DEBUG=bindings), first among the libraries the loader searches, so
# that each look-up walks past fewer of them. The ones the program does not use itself are loaded
# in any case, by the libraries that need them: naming them only places them. A library file not
# found here is left out.
set(ZORV_PROGRAM_FIRST_LIBRARIES Qt6::Core stdc++ libc.so.6 Qt6::Gui SQLite::SQLite3 libicuuc.so.72 libdbus-1.so.3
  Qt6::Widgets Qt6::Network libQt6DBus.so.6 libsystemd.so.0 libharfbuzz.so.0 libpng16.so.16 libX11.so.6)

# zorv_link_objects_of(<executable> <target>...): the executable holds the objects of the targets
# and of every package library they reach (lowest package first, so that their initialisers run
# in the order the shared libraries ran them) and links the outside libraries those link. Starting
# it then binds nothing between our libraries and maps none of them: the loader's symbol look-ups
# were most of the time before main(). The test executables keep linking the shared libraries.
function(zorv_link_objects_of exe)
  get_property(packages GLOBAL PROPERTY ZORV_PACKAGE_LIBRARIES)
  # Every package library and object library (icon resources) reachable from the targets.
  set(reached)
  set(outside)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${t})
    get_target_property(deps ${t} LINK_LIBRARIES)
    if(NOT deps)
      continue()
    endif()
    foreach(d IN LISTS deps)
      if(d MATCHES "^::@") # the folder that linked the next items, not an item
        continue()
      endif()
      set(ours FALSE)
      if(TARGET ${d})
        get_target_property(type ${d} TYPE)
        if(d IN_LIST packages OR d IN_LIST ARGN OR type STREQUAL "OBJECT_LIBRARY")
          set(ours TRUE)
        endif()
      endif()
      if(ours)
        list(APPEND queue ${d})
      elseif(NOT t IN_LIST packages AND NOT d IN_LIST outside)
        list(APPEND outside ${d}) # a package's own are in its <name>_outside
      endif()
    endforeach()
  endwhile()
  set(objects)
  foreach(p IN LISTS packages)
    if(p IN_LIST reached)
      list(APPEND objects $<TARGET_OBJECTS:${p}>)
      list(APPEND outside ${p}_outside)
      get_target_property(needs ${p} MANUALLY_ADDED_DEPENDENCIES) # modules it loads
      if(needs)
        add_dependencies(${exe} ${needs})
      endif()
    endif()
  endforeach()
  # Then the object libraries that they link, then the targets named.
  list(REMOVE_ITEM reached ${packages} ${ARGN})
  foreach(t IN LISTS reached ARGN)
    list(APPEND objects $<TARGET_OBJECTS:${t}>)
  endforeach()
  target_sources(${exe} PRIVATE ${objects})
  target_link_libraries(${exe} PRIVATE ${outside})
  # The link line keeps a library at its last place (after what links it), so the first ones go
  # in front of everything as options; the linker records each library at its first mention.
  set(first)
  foreach(l IN LISTS ZORV_PROGRAM_FIRST_LIBRARIES)
    if(TARGET ${l})
      list(APPEND first $<TARGET_FILE:${l}>)
    elseif(l MATCHES "^lib.*[.]so")
      find_library(ZORV_FIRST_${l} NAMES ${l})
      if(ZORV_FIRST_${l})
        list(APPEND first ${ZORV_FIRST_${l}})
      endif()
    elseif(NOT l MATCHES "::")
      list(APPEND first -l${l})
    endif()
  endforeach()
  # Kept where they are named whether or not the program uses them itself.
  target_link_options(${exe} PRIVATE LINKER:--push-state,--no-as-needed ${first} LINKER:--pop-state)
endfunction()

# zorv_soname(<var> <library file>): the soname a shared library records (objdump -p), for code
# that opens the library itself at its first use (zorvline_shared/lazy_library.h).
function(zorv_soname var file)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no soname found in ${file}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# zorv_check_soname(<library file> <soname> <source>): stops with a message when the library
# records another soname than the one <source> opens it by (a name written in the code: a compile
# definition on the whole App target would compile all of it again).
function(zorv_check_soname file expected source)
  zorv_soname(found ${file})
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${file} is ${found}, while ${source} opens ${expected}: change it there")
  endif()
endfunction()
