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
    <QtQml/QQmlEngine> <QtQml/QQmlComponent> <QtQuick/QQuickItem> <QtQuick/QQuickWindow>
    <QtWebEngineQuick/QQuickWebEngineProfile> <QtWebEngineCore/QWebEngineCookieStore>)

function(didid_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  if(NOT srcs)
    return()
  endif()
  didid_existing(ARG_PUBLIC_DEPS)
  didid_existing(ARG_PRIVATE_DEPS)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${DIDID_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_precompile_headers(${name} PRIVATE ${DIDID_PCH_HEADERS})
endfunction()

# One test program per layer, labelled with the layer's name for `ctest -L`.
function(didid_tests label)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  didid_existing(ARG_DEPS)
  set(exe didid_${label}_tests)
  add_executable(${exe} ${srcs})
  target_compile_options(${exe} PRIVATE ${DIDID_WARNINGS})
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} didid_test_support GTest::gtest_main GTest::gmock)
  target_precompile_headers(${exe} PRIVATE ${DIDID_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} ENVIRONMENT "DIDID_TEST_SUPPORT_DIR=${CMAKE_CURRENT_BINARY_DIR}/support")
endfunction()
