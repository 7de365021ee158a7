# GoogleTest and the helper that registers a test program.
if(WIN32)
  # No MinGW package of GoogleTest exists: build it from the distribution's sources.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(TARN_GTEST_LIBS gtest gmock gtest_main)
else()
  find_package(GTest REQUIRED)
  set(TARN_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
endif()

if(WIN32)
  # One Wine prefix per build tree, created once; wineserver stays up for the run.
  set(TARN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  add_test(NAME wine_prefix_up COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh up ${TARN_WINEPREFIX})
  add_test(NAME wine_prefix_down COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh down ${TARN_WINEPREFIX})
  set_tests_properties(wine_prefix_up PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_prefix_down PROPERTIES FIXTURES_CLEANUP wine)
endif()

# tarn_add_gtest(<name> SOURCES ... LIBS ...): one test program, registered as one ctest test.
function(tarn_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${TARN_GTEST_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE TARN_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
  endif()
endfunction()

# tarn_add_run_tests(<program> "<scenario>|<expected line>" ...): for a program
# whose scenarios each end the process, one test per scenario that runs
# "<program> <scenario>" and passes when it prints exactly the expected line
# (a regular expression).
function(tarn_add_run_tests program)
  foreach(scenario ${ARGN})
    string(FIND "${scenario}" "|" bar)
    string(SUBSTRING "${scenario}" 0 ${bar} name)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${scenario}" ${from} -1 expected)
    add_test(NAME ${program}_${name} COMMAND ${program} ${name})
    set_tests_properties(${program}_${name} PROPERTIES PASS_REGULAR_EXPRESSION "^${expected}\r?\n$" TIMEOUT 60)
    if(WIN32)
      set_tests_properties(${program}_${name} PROPERTIES FIXTURES_REQUIRED wine
        ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
    endif()
  endforeach()
endfunction()
