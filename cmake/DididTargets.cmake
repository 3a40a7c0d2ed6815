# Drops our own library names that have no target yet (a layer without code).
macro(didid_existing var)
  set(_kept)
  foreach(d ${${var}})
    if(d MATCHES "^didid_" AND NOT TARGET ${d})
      continue()
    endif()
    list(APPEND _kept ${d})
  endforeach()
  set(${var} ${_kept})
endmacro()

# One library per layer; sources are picked up from the layer's folder so new
# files need no list edits.
set(DIDID_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers -Wthread-safety)

# Heavy headers most sources include, compiled once per target.
set(DIDID_PCH_HEADERS <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/io_context.hpp> <asio/strand.hpp>
    <asio/post.hpp> <asio/use_awaitable.hpp> <nlohmann/json.hpp> <fmt/format.h>
    <string> <vector> <map> <memory> <functional> <optional> <chrono>)

# Qt headers of the browser and its tests, compiled once per target.
set(DIDID_QT_PCH_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QUrl> <QtGui/QImage>
    <QtQml/QQmlEngine> <QtQml/QQmlComponent> <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)

# Sources are compiled a few at a time: one generated file per batch includes them by their
# path below the project folder, so the compiler parses the shared headers once per batch and
# the generated files read the same in every checkout (ccache reuses them across folders).
# Batches stay inside one folder, so adding a file moves only its neighbours. A source that
# moc must see on its own (Q_OBJECT in a .cpp) is compiled alone, and so is each source of
# DIDID_COMPILED_ALONE (paths below the project folder): a few sources instantiate so many
# templates that in a batch they would make one compile hold up the whole build.
set(DIDID_UNITY_BATCH 16 CACHE STRING "Sources per compiled batch (1: every source alone)")
# A batch also closes once its sources reach this many bytes, so a folder of large sources
# does not become one compile that holds up the whole build. Most of a batch's time is the
# headers its sources share (a test batch of one small file took 20 s of a full one's 23), so
# batches this large cost a cold build a quarter less than batches of 8 sources or 40 KB.
set(DIDID_UNITY_BATCH_BYTES 160000 CACHE STRING "Source bytes after which a batch is closed")

# The test programs' own code (fixtures, assertions) runs little and compiles several times
# faster unoptimised; the libraries under test keep their optimisation.
option(DIDID_TEST_CODE_O0 "Compile the test programs' own code without optimisation" ON)
macro(didid_test_code_options target)
  if(DIDID_TEST_CODE_O0)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # In the sanitizer build the test programs' own code keeps AddressSanitizer but not the
  # undefined-behaviour checks, which add a third to its compile: the libraries under test
  # carry both.
  if(DIDID_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endmacro()

# A test program's sources (tests/<layer>, every folder below it) are batched as one group, in
# larger batches: its sources are mostly the same few heavy headers (the office, the model,
# gtest) around little code, which each batch parses again. Their file-local names must
# therefore be unique within the whole program (scripts/check-unity.py checks the same groups).
set(DIDID_TEST_UNITY_BATCH 16 CACHE STRING "Test program sources per compiled batch")
set(DIDID_TEST_UNITY_BATCH_BYTES 240000 CACHE STRING "Test program source bytes after which a batch is closed")

# didid_batched_sources(out [GROUP folder] sources...): GROUP batches every source below the
# folder together, with the test programs' sizes.
function(didid_batched_sources out)
  cmake_parse_arguments(ARG "" "GROUP" "" ${ARGN})
  set(per_batch ${DIDID_UNITY_BATCH})
  set(per_batch_bytes ${DIDID_UNITY_BATCH_BYTES})
  if(ARG_GROUP)
    set(per_batch ${DIDID_TEST_UNITY_BATCH})
    set(per_batch_bytes ${DIDID_TEST_UNITY_BATCH_BYTES})
  endif()
  set(result)
  set(by_dir)
  foreach(src ${ARG_UNPARSED_ARGUMENTS})
    file(READ ${src} text)
    file(RELATIVE_PATH rel_src ${PROJECT_SOURCE_DIR} ${src})
    if(DIDID_UNITY_BATCH LESS 2 OR text MATCHES "Q_OBJECT|\\.moc\"" OR rel_src IN_LIST DIDID_COMPILED_ALONE)
      list(APPEND result ${src})
      continue()
    endif()
    if(ARG_GROUP)
      set(dir ${ARG_GROUP})
    else()
      get_filename_component(dir ${src} DIRECTORY)
    endif()
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(NOT DEFINED _files_${key})
      list(APPEND by_dir ${key})
      set(_dir_${key} ${dir})
    endif()
    list(APPEND _files_${key} ${src})
  endforeach()
  foreach(key ${by_dir})
    file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${_dir_${key}})
    string(MAKE_C_IDENTIFIER "${rel_dir}" stem)
    set(n 0)
    set(i 0)
    set(content "")
    set(in_batch 0)
    set(bytes 0)
    list(LENGTH _files_${key} count)
    foreach(src ${_files_${key}})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      string(APPEND content "#include \"${rel}\"\n")
      file(SIZE ${src} size)
      math(EXPR bytes "${bytes} + ${size}")
      math(EXPR i "${i} + 1")
      math(EXPR left "${count} - ${i}")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch GREATER_EQUAL per_batch OR bytes GREATER_EQUAL per_batch_bytes OR left EQUAL 0)
        set(in_batch 0)
        set(bytes 0)
        set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${stem}_${n}.cpp)
        file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
        list(APPEND result ${batch})
        set(content "")
        math(EXPR n "${n} + 1")
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(didid_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  if(NOT srcs)
    return()
  endif()
  didid_existing(ARG_PUBLIC_DEPS)
  didid_existing(ARG_PRIVATE_DEPS)
  didid_batched_sources(srcs ${srcs})
  # Headers are listed so moc finds the ones that need it without the original sources.
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${DIDID_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(DIDID_PCH)
    target_precompile_headers(${name} PRIVATE ${DIDID_PCH_HEADERS})
  endif()
endfunction()

# A test program arms the thread checks at start (an object of its own, so it is always linked).
# UNARMED: it disarms them instead, whatever the build armed.
function(didid_arm_thread_checks exe)
  cmake_parse_arguments(ARG "UNARMED" "" "" ${ARGN})
  if(ARG_UNARMED)
    target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/armed/DisarmThreadChecks.cpp)
  elseif(DIDID_TEST_THREAD_CHECKS)
    target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/armed/ArmThreadChecks.cpp)
  endif()
endfunction()

# One test program per layer, labelled with the layer's name for `ctest -L`. UNARMED: the
# program runs without the thread checks.
function(didid_tests label)
  cmake_parse_arguments(ARG "UNARMED" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  didid_existing(ARG_DEPS)
  set(exe didid_${label}_tests)
  didid_batched_sources(srcs GROUP ${CMAKE_CURRENT_SOURCE_DIR}/${label} ${srcs})
  add_executable(${exe} ${srcs})
  if(ARG_UNARMED)
    didid_arm_thread_checks(${exe} UNARMED)
  else()
    didid_arm_thread_checks(${exe})
  endif()
  target_compile_options(${exe} PRIVATE ${DIDID_WARNINGS})
  didid_test_code_options(${exe})
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} didid_test_support GTest::gtest_main GTest::gmock)
  if(DIDID_PCH)
    target_precompile_headers(${exe} PRIVATE ${DIDID_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  didid_register_tests(${exe} ${label} ENVIRONMENT "DIDID_TEST_SUPPORT_DIR=${CMAKE_CURRENT_BINARY_DIR}/support")
endfunction()

# Each test as its own ctest test (discovered), or, with DIDID_TEST_SHARDS, each program as
# that many ctest tests that split its tests between them (gtest's sharding): a sanitized
# program takes most of a CPU-second to start, which a thousand separate runs pay a
# thousand times.
set(DIDID_TEST_SHARDS 0 CACHE STRING "Ctest tests per test program (0: one per test)")
function(didid_register_tests exe label)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  # Freed memory stays mapped: the allocator's periodic return of it to the system cost the
  # sanitized test programs a tenth of their time in page faults. A program's own
  # ASAN_OPTIONS (later in the list) wins.
  if(DIDID_SANITIZE)
    set(ARG_ENVIRONMENT "ASAN_OPTIONS=allocator_release_to_os_interval_ms=-1;${ARG_ENVIRONMENT}")
  endif()
  if(DIDID_TEST_SHARDS GREATER 0)
    math(EXPR last "${DIDID_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${exe}.shard${i} COMMAND ${exe})
      # Each shard runs its tests in an order of its own, so a test that leans on another's
      # leftovers fails; gtest prints the seed ("Randomizing tests' orders with a seed of
      # N"), which replays the order (README, Build and test).
      set_tests_properties(${exe}.shard${i} PROPERTIES LABELS ${label} TIMEOUT 3600
        ENVIRONMENT "${ARG_ENVIRONMENT};GTEST_TOTAL_SHARDS=${DIDID_TEST_SHARDS};GTEST_SHARD_INDEX=${i};GTEST_SHUFFLE=1")
    endforeach()
  else()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${label} ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
