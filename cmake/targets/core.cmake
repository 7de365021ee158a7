# The portable core: package, buffers, checksums, ciphers, setup information,
# install log. No Windows headers; every program of the system links it.
if(WIN32)
  set(TARN_CORE_HOST Setup/win32/win32_threading.cpp Setup/win32/win32_host_file.cpp)
else()
  set(TARN_CORE_HOST Setup/base/threading.cpp Setup/base/host_file_posix.cpp)
endif()
add_library(tarn_core STATIC
  ${TARN_CORE_HOST}
  Setup/base/file_stream.cpp
  Setup/base/extended_length_path.cpp
  Setup/base/buffer_type.cpp
  Setup/base/crc32.cpp
  Setup/base/ansi_text.cpp
  Setup/base/tarn_error.cpp
  Setup/base/text_encoding.cpp
  Setup/base/ui_hooks.cpp
  Setup/base/text_replace.cpp
  Setup/base/digit_key_cipher.cpp
  Setup/base/registry_roots.cpp
  Setup/base/number_format.cpp
  Setup/base/pak_password_cipher.cpp
  Setup/base/windows_names.cpp
  Setup/base/work_queue.cpp
  Setup/package/package_file.cpp
  Setup/base/stream_inflater.cpp
  Setup/package/setup_info.cpp
  Setup/package/install_log.cpp
)
target_include_directories(tarn_core PUBLIC ${TARN_SETUP_INCLUDE_DIRS} ${TARN_GENERATED_DIR})
target_link_libraries(tarn_core PUBLIC ZLIB::ZLIB tarn_libdeflate)

if(TARN_BUILD_TESTS)
  tarn_add_gtest(core_tests
    SOURCES
      tests/core/buffer_test.cpp
      tests/core/text_test.cpp
      tests/core/text_encoding_test.cpp
      tests/core/threading_test.cpp
      tests/core/raise_test.cpp
      tests/core/cipher_test.cpp
      tests/core/package_file_test.cpp
      tests/core/large_package_test.cpp
      tests/core/stream_inflater_test.cpp
      tests/core/setup_info_test.cpp
      tests/core/install_log_test.cpp
      tests/support/temp_dir.cpp
    LIBS tarn_core)
  # The install log fixture's test reads the build settings' default keys.
  target_compile_definitions(core_tests PRIVATE TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

  # How raised errors end in a program built without exceptions (the setup
  # program): one run per scenario, as each ends the process.
  add_executable(raise_without_exceptions tests/core/raise_without_exceptions.cpp Setup/base/tarn_error.cpp)
  target_include_directories(raise_without_exceptions PRIVATE Setup/base)
  target_compile_options(raise_without_exceptions PRIVATE -fno-exceptions)
  tarn_add_run_tests(raise_without_exceptions "guards|inner,outer,report:first"
    "failing-guard|inner,outer,report:first" "handler-raises|handler-raises,report:first,last resort")
endif()

if(TARN_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
  # Instrumented copy of the core for the fuzz targets.
  add_library(tarn_core_fuzz STATIC $<TARGET_PROPERTY:tarn_core,SOURCES>)
  target_include_directories(tarn_core_fuzz PUBLIC $<TARGET_PROPERTY:tarn_core,INCLUDE_DIRECTORIES>)
  target_link_libraries(tarn_core_fuzz PUBLIC ZLIB::ZLIB tarn_libdeflate)
  set(TARN_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_compile_options(tarn_core_fuzz PUBLIC ${TARN_FUZZ_FLAGS})
  target_link_options(tarn_core_fuzz PUBLIC -fsanitize=address,undefined)
  # tarn_add_fuzzer(<name> <source> [libs...])
  function(tarn_add_fuzzer name source)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARGN} tarn_core_fuzz)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_test(NAME ${name}_smoke
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-smoke.sh $<TARGET_FILE:${name}>
              ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name} ${TARN_FUZZ_SECONDS})
  endfunction()
  set(TARN_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs in the test suite")
  tarn_add_fuzzer(fuzz_pak_reader tests/fuzz/fuzz_pak_reader.cpp)
  tarn_add_fuzzer(fuzz_setup_info tests/fuzz/fuzz_setup_info.cpp)
  tarn_add_fuzzer(fuzz_install_log tests/fuzz/fuzz_install_log.cpp)
  tarn_add_fuzzer(fuzz_buffer tests/fuzz/fuzz_buffer.cpp)
endif()

# The package inspector, shared by the stand-alone tool and the compiler.
add_library(tarn_inspect STATIC tools/inspect/package_inspector.cpp)
target_include_directories(tarn_inspect PUBLIC ${CMAKE_SOURCE_DIR}/tools/inspect)
target_link_libraries(tarn_inspect PUBLIC tarn_core)
add_executable(tnpinspect tools/inspect/tnpinspect_main.cpp)
target_link_libraries(tnpinspect PRIVATE tarn_inspect)
add_executable(tnplog tools/inspect/tnplog_main.cpp)
target_link_libraries(tnplog PRIVATE tarn_core)

if(TARN_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING)
  # Cross-check against an independent reader and writer of the package format.
  find_package(Python3 COMPONENTS Interpreter)
  add_executable(tnpwrite tests/core/tnpwrite_fixture.cpp)
  target_link_libraries(tnpwrite PRIVATE tarn_core)
  if(Python3_FOUND)
    # No Setup/ folder includes from a layer above it, and no Windows header
    # outside the Windows layer (docs/architecture.md).
    add_test(NAME layering COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-layers.py ${CMAKE_SOURCE_DIR})
    add_test(NAME pak_format_crosscheck
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/independent/pak_format.py selftest
              $<TARGET_FILE:tnpwrite> $<TARGET_FILE:tnpinspect> ${CMAKE_BINARY_DIR}/crosscheck)
  endif()
endif()

if(TARN_BUILD_BENCH AND NOT WIN32)
  add_executable(bench_package bench/bench_package.cpp)
  target_link_libraries(bench_package PRIVATE tarn_core)
endif()
