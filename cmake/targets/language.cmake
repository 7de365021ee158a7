# Language tables: portable, UTF-16 as std::u16string. Linked by the setup
# program (to show texts) and by the compiler (to reject a broken language
# file before it reaches a player's machine).
add_library(tarn_language STATIC
  Setup/language/unicode_string_list.cpp
  Setup/language/language_tables.cpp
)
target_include_directories(tarn_language PUBLIC ${TARN_SETUP_INCLUDE_DIRS})

if(TARN_BUILD_TESTS)
  tarn_add_gtest(language_tests
    SOURCES
      tests/language/unicode_string_list_test.cpp
      tests/language/language_test.cpp
    LIBS tarn_language)
endif()

if(COMMAND tarn_add_fuzzer)
  add_library(tarn_language_fuzz STATIC $<TARGET_PROPERTY:tarn_language,SOURCES>)
  target_include_directories(tarn_language_fuzz PUBLIC ${TARN_SETUP_INCLUDE_DIRS})
  target_compile_options(tarn_language_fuzz PUBLIC ${TARN_FUZZ_FLAGS})
  tarn_add_fuzzer(fuzz_language tests/fuzz/fuzz_language.cpp tarn_language_fuzz)
endif()

if(TARN_BUILD_BENCH)
  add_executable(bench_language bench/bench_language.cpp)
  target_link_libraries(bench_language PRIVATE tarn_language)
endif()
