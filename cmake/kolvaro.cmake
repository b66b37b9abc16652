# kolvaro_library(name PUBLIC deps... [EXCLUDE files...])
# Makes the static library of source/<name> from every .cpp file in it and in its
# subfolders (EXCLUDE paths are relative to source/<name>). A folder
# without sources yet becomes an interface library, so layers can be linked
# before they hold code.
function(kolvaro_library name)
  cmake_parse_arguments(K "" "" "PUBLIC;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/${name}/*.cpp)
  foreach(x IN LISTS K_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/source/${name}/${x})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/source)
    target_link_libraries(${name} PUBLIC ${K_PUBLIC})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/source)
    target_link_libraries(${name} INTERFACE ${K_PUBLIC})
  endif()
endfunction()

# kolvaro_test(name LABEL label LIBS libs... SOURCES files...)
# One test binary; every GoogleTest case becomes its own CTest test, so the
# suite runs in parallel and a crash names the case.
function(kolvaro_test name)
  cmake_parse_arguments(K "" "LABEL" "LIBS;SOURCES" ${ARGN})
  if(NOT K_SOURCES)
    return()
  endif()
  add_executable(${name} ${K_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${K_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KOLVARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KOLVARO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KOLVARO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${K_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()
