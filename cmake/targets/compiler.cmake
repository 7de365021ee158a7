# Script engine (compiled lines, command registry, the 32 commands, compiler
# objects) and mksetup, the script compiler's command line.

# The compiler checks language files with the setup program's own loader.
if(NOT TARGET tarn_language)
  include(${CMAKE_CURRENT_LIST_DIR}/language.cmake)
endif()

# Shared by the setup program and the compiler: lines, registry, commands.
# The system interface's own code (its shared default behaviour), for every
# program that implements or calls it.
add_library(tarn_platform STATIC Setup/platform/system_files.cpp)
target_include_directories(tarn_platform PUBLIC ${TARN_SETUP_INCLUDE_DIRS})
target_link_libraries(tarn_platform PUBLIC tarn_core)

add_library(tarn_script STATIC
  Setup/script/compiled_lines.cpp
  Setup/script/command_list.cpp
  Setup/commands/script_commands.cpp
)
target_link_libraries(tarn_script PUBLIC tarn_platform tarn_core)

# The compiler's objects and the commands' compile steps; the setup program
# does not link them (with them would come the file system and stream parts
# of the C++ library).
add_library(tarn_compile STATIC
  Setup/script/script_compiler.cpp
  Setup/commands/compile_steps.cpp
)
target_link_libraries(tarn_compile PUBLIC tarn_script tarn_core)

find_package(Threads REQUIRED)

# The compiler's driver as a library, so tests run it without a process.
add_library(tarn_mksetup STATIC
  compiler/diagnostics.cpp
  compiler/script_source.cpp
  compiler/package_builder.cpp
  compiler/entry_packer.cpp
  compiler/compiled_script_text.cpp
  compiler/setup_compiler.cpp
  compiler/stub_icon.cpp
  compiler/pe_resources.cpp
  compiler/finalize_command.cpp
  compiler/page_set_check.cpp
  # The wizard's page parser, so that page sets are read at compile time by
  # the same code as at install time.
  Setup/wizard/layout_parser.cpp
  Setup/wizard/page_set.cpp
  Setup/wizard/page_controls.cpp
  Setup/wizard/gradient_gauge.cpp
)
target_include_directories(tarn_mksetup PUBLIC ${CMAKE_SOURCE_DIR}/compiler)
target_link_libraries(tarn_mksetup PUBLIC tarn_compile tarn_script tarn_language tarn_core Threads::Threads)

# Package entries are deflated with libdeflate on the native host; the
# Windows builds of mksetup keep zlib's level 9. Both write standard zlib
# streams.
if(NOT WIN32)
  target_link_libraries(tarn_mksetup PUBLIC tarn_libdeflate)
  target_compile_definitions(tarn_mksetup PRIVATE TARN_HAVE_LIBDEFLATE)
endif()

add_executable(mksetup compiler/mksetup_main.cpp)
target_link_libraries(mksetup PRIVATE tarn_mksetup tarn_inspect)
if(WIN32)
  # The wide command line (CommandLineToArgvW).
  target_link_libraries(mksetup PRIVATE shell32)
endif()

if(COMMAND tarn_add_fuzzer AND TARGET tarn_language_fuzz)
  # Instrumented copies of the script engine and the compiler's driver.
  add_library(tarn_platform_fuzz STATIC $<TARGET_PROPERTY:tarn_platform,SOURCES>)
  target_link_libraries(tarn_platform_fuzz PUBLIC tarn_core_fuzz)
  add_library(tarn_script_fuzz STATIC $<TARGET_PROPERTY:tarn_script,SOURCES>)
  target_link_libraries(tarn_script_fuzz PUBLIC tarn_platform_fuzz tarn_core_fuzz)
  add_library(tarn_compile_fuzz STATIC $<TARGET_PROPERTY:tarn_compile,SOURCES>)
  target_link_libraries(tarn_compile_fuzz PUBLIC tarn_script_fuzz tarn_core_fuzz)
  add_library(tarn_mksetup_fuzz STATIC $<TARGET_PROPERTY:tarn_mksetup,SOURCES>)
  target_include_directories(tarn_mksetup_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/compiler)
  target_compile_definitions(tarn_mksetup_fuzz PRIVATE TARN_HAVE_LIBDEFLATE)
  target_link_libraries(tarn_mksetup_fuzz PUBLIC tarn_compile_fuzz tarn_script_fuzz tarn_language_fuzz tarn_core_fuzz
    tarn_libdeflate Threads::Threads)
  tarn_add_fuzzer(fuzz_script_compiler tests/fuzz/fuzz_script_compiler.cpp tarn_mksetup_fuzz)
  target_sources(fuzz_script_compiler PRIVATE tests/support/temp_dir.cpp)
  target_include_directories(fuzz_script_compiler PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(fuzz_script_compiler PRIVATE TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

if(TARN_BUILD_TESTS)
  tarn_add_gtest(compiler_tests
    SOURCES
      tests/compiler/compiled_lines_test.cpp
      tests/compiler/command_table_test.cpp
      tests/compiler/compiler_test.cpp
      tests/compiler/publisher_checks_test.cpp
      tests/compiler/script_source_test.cpp
      tests/compiler/script_input_test.cpp
      tests/compiler/package_builder_test.cpp
      tests/compiler/example_test.cpp
      tests/compiler/stub_icon_test.cpp
      tests/compiler/pe_resources_test.cpp
      tests/compiler/compiled_script_reader.cpp
      tests/support/temp_dir.cpp
    LIBS tarn_mksetup tarn_inspect)
  target_compile_definitions(compiler_tests PRIVATE TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

  # The program itself: the example compiles without a warning and lists back;
  # a broken script fails with a file:line message.
  set(TARN_DEMO_OUT ${CMAKE_BINARY_DIR}/demo/TarnDemoSetup.pkg)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/demo)
  add_test(NAME mksetup_demo
    COMMAND mksetup --werror --package-only -r ${CMAKE_SOURCE_DIR}/examples/demo -o ${TARN_DEMO_OUT}
            ${CMAKE_SOURCE_DIR}/examples/demo/setup.tss)
  # The listing is compared with the committed one, line by line.
  add_test(NAME mksetup_inspect_demo
    COMMAND ${CMAKE_COMMAND} -DMKSETUP=$<TARGET_FILE:mksetup> -DPACKAGE=${TARN_DEMO_OUT}
            -DEXPECTED=${CMAKE_SOURCE_DIR}/tests/compiler/data/demo_inspect.txt
            -DACTUAL=${CMAKE_BINARY_DIR}/demo/demo_inspect.txt -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -P ${CMAKE_SOURCE_DIR}/tests/compiler/inspect_listing.cmake)
  set_tests_properties(mksetup_demo PROPERTIES FIXTURES_SETUP mksetup_demo)
  set_tests_properties(mksetup_inspect_demo PROPERTIES FIXTURES_REQUIRED mksetup_demo)
  add_test(NAME mksetup_unknown_keyword
    COMMAND mksetup --package-only -o ${CMAKE_BINARY_DIR}/demo/never.pkg
            ${CMAKE_SOURCE_DIR}/tests/compiler/data/unknown_keyword.tss)
  set_tests_properties(mksetup_unknown_keyword PROPERTIES
    PASS_REGULAR_EXPRESSION "unknown_keyword.tss:2: error: Unknown command - frobnicate")
  if(NOT WIN32)
    # --finalize: the command on the output, its failures.
    add_test(NAME mksetup_finalize
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/compiler/finalize_test.sh $<TARGET_FILE:mksetup>
              ${CMAKE_SOURCE_DIR}/examples/demo ${CMAKE_BINARY_DIR}/finalize)
  endif()
  # -D reaches ${NAME}; the summary line follows a successful build.
  add_test(NAME mksetup_define_and_summary
    COMMAND mksetup --package-only -D VERSION=1.2 -o ${CMAKE_BINARY_DIR}/demo/defines.pkg
            ${CMAKE_SOURCE_DIR}/tests/compiler/data/defines.tss)
  set_tests_properties(mksetup_define_and_summary PROPERTIES PASS_REGULAR_EXPRESSION
    "Wrote [^\n]*defines.pkg: 2 files, [0-9]+ bytes in, [0-9]+ bytes out \\([0-9.]+%\\), [0-9.]+ s, 1 warning\\(s\\)")
  add_test(NAME mksetup_define_missing
    COMMAND mksetup --package-only -o ${CMAKE_BINARY_DIR}/demo/never.pkg
            ${CMAKE_SOURCE_DIR}/tests/compiler/data/defines.tss)
  set_tests_properties(mksetup_define_missing PROPERTIES
    PASS_REGULAR_EXPRESSION "defines.tss:2: error: Undefined name - \\$\\{VERSION\\}")

  # Folder, script path and entry name outside ASCII (the Windows build reads
  # its command line and files through the wide-character functions).
  set(TARN_CP1252_RUNNER "")
  if(WIN32)
    set(TARN_CP1252_RUNNER ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
  endif()
  add_test(NAME mksetup_cp1252_paths
    COMMAND ${CMAKE_SOURCE_DIR}/tests/compiler/cp1252_paths.sh $<TARGET_FILE:mksetup> ${CMAKE_BINARY_DIR}/cp1252
            ${TARN_CP1252_RUNNER})
  add_test(NAME mksetup_unicode_paths
    COMMAND ${CMAKE_SOURCE_DIR}/tests/compiler/unicode_paths.sh $<TARGET_FILE:mksetup> ${CMAKE_BINARY_DIR}/unicode
            ${TARN_CP1252_RUNNER})
  # A Windows-1252 setup's package is the one of old, byte for byte.
  add_test(NAME mksetup_code_page_package
    COMMAND ${CMAKE_SOURCE_DIR}/tests/compiler/code_page_package.sh $<TARGET_FILE:mksetup>
            ${CMAKE_BINARY_DIR}/code_page_package)
  if(WIN32)
    set_tests_properties(mksetup_code_page_package PROPERTIES DISABLED TRUE)
    set_tests_properties(mksetup_cp1252_paths mksetup_unicode_paths PROPERTIES
      ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}" FIXTURES_REQUIRED wine)
    set_tests_properties(mksetup_demo mksetup_inspect_demo mksetup_unknown_keyword mksetup_define_and_summary
      mksetup_define_missing PROPERTIES ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
    set_tests_properties(mksetup_demo mksetup_unknown_keyword mksetup_define_and_summary mksetup_define_missing
      PROPERTIES FIXTURES_REQUIRED wine)
    set_tests_properties(mksetup_inspect_demo PROPERTIES FIXTURES_REQUIRED "wine;mksetup_demo")
  endif()
endif()

if(TARN_BUILD_BENCH)
  add_executable(bench_compile bench/bench_compile.cpp)
  target_link_libraries(bench_compile PRIVATE tarn_mksetup)
endif()
