# Precompiled headers: the standard headers most sources include, GoogleTest
# for the tests and FLTK for the user interface are parsed once per target
# instead of once per source. Targets that add no headers of their own share
# one precompiled header: the libraries the first library's, the test
# binaries the shared test main's. Every source of a target sees them; build
# with -DKOLVARO_PCH=OFF to check that each file includes what it uses.
option(KOLVARO_PCH "Precompile the common headers of each target" ON)
set(KOLVARO_STD_HEADERS <algorithm> <chrono> <cstdint> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <ostream> <set> <sstream> <stdexcept> <string> <string_view>
    <system_error> <vector>)
set(KOLVARO_FLTK_HEADERS <FL/Fl.H> <FL/Fl_Box.H> <FL/Fl_Button.H> <FL/Fl_Group.H>
    <FL/Fl_Input.H> <FL/Fl_Window.H> <FL/fl_draw.H>)

# kolvaro_library(name PUBLIC deps... [EXCLUDE files...] [PRECOMPILE headers...])
# Makes the static library of source/<name> from every .cpp file in it and in its
# subfolders (EXCLUDE paths are relative to source/<name>). A folder
# without sources yet becomes an interface library, so layers can be linked
# before they hold code. PRECOMPILE adds headers to the precompiled ones.
function(kolvaro_library name)
  cmake_parse_arguments(K "" "" "PUBLIC;EXCLUDE;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/${name}/*.cpp)
  foreach(x IN LISTS K_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/source/${name}/${x})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/source)
    target_link_libraries(${name} PUBLIC ${K_PUBLIC})
    get_property(shared GLOBAL PROPERTY kolvaro_library_pch)
    if(NOT KOLVARO_PCH)
    elseif(shared AND NOT K_PRECOMPILE)
      target_precompile_headers(${name} REUSE_FROM ${shared})
    else()
      target_precompile_headers(${name} PRIVATE ${KOLVARO_STD_HEADERS} ${K_PRECOMPILE})
      if(NOT shared AND NOT K_PRECOMPILE)
        set_property(GLOBAL PROPERTY kolvaro_library_pch ${name})
      endif()
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/source)
    target_link_libraries(${name} INTERFACE ${K_PUBLIC})
  endif()
endfunction()

# kolvaro_test(name LABEL label LIBS libs... SOURCES files... [PRECOMPILE headers...])
# One test binary; every GoogleTest case becomes its own CTest test, so the
# suite runs in parallel and a crash names the case. GoogleTest and the
# standard headers are precompiled, PRECOMPILE adds more.
function(kolvaro_test name)
  cmake_parse_arguments(K "" "LABEL" "LIBS;SOURCES;PRECOMPILE" ${ARGN})
  if(NOT K_SOURCES)
    return()
  endif()
  # The shared main is compiled once for all test binaries, with their flags,
  # and holds the precompiled header that they share.
  set(defines KOLVARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KOLVARO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
      KOLVARO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT TARGET kolvaro_test_main)
    add_library(kolvaro_test_main OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
                ${CMAKE_SOURCE_DIR}/tests/support/no_thread.cpp)
    target_include_directories(kolvaro_test_main PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(kolvaro_test_main PRIVATE foundation GTest::gtest GTest::gmock)
    target_compile_definitions(kolvaro_test_main PRIVATE ${defines})
    if(KOLVARO_PCH)
      target_precompile_headers(kolvaro_test_main PRIVATE <gtest/gtest.h> ${KOLVARO_STD_HEADERS})
    endif()
  endif()
  add_executable(${name} ${K_SOURCES} $<TARGET_OBJECTS:kolvaro_test_main>)
  if(NOT KOLVARO_PCH)
  elseif(K_PRECOMPILE)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${KOLVARO_STD_HEADERS} ${K_PRECOMPILE})
  else()
    target_precompile_headers(${name} REUSE_FROM kolvaro_test_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${K_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${defines})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${K_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()
