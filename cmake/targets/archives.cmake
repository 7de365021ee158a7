# The game archive engines (pak and VFS), their command-line tool, tests and
# benchmark.
if(WIN32)
  set(TARN_ARCHIVES_HOST Setup/win32/win32_archive_io.cpp)
else()
  set(TARN_ARCHIVES_HOST Setup/patching/archive_io_posix.cpp)
endif()
add_library(tarn_archives STATIC
  Setup/patching/ima_adpcm.cpp
  Setup/patching/wave_container.cpp
  Setup/patching/pak_archive.cpp
  Setup/patching/pak_update.cpp
  Setup/patching/vfs_update.cpp
  Setup/patching/archive_io.cpp
  ${TARN_ARCHIVES_HOST}
  Setup/patching/vfs_archive.cpp
)
target_include_directories(tarn_archives PUBLIC ${TARN_SETUP_INCLUDE_DIRS})
target_link_libraries(tarn_archives PUBLIC tarn_core)

# MD5 comes from the platform's cryptographic service on Windows and from
# nettle elsewhere.
if(WIN32)
  set(TARN_MD5_LIBS advapi32)
else()
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(NETTLE QUIET IMPORTED_TARGET nettle)
  endif()
  if(TARGET PkgConfig::NETTLE)
    set(TARN_MD5_LIBS PkgConfig::NETTLE)
  else()
    find_path(NETTLE_INCLUDE_DIR nettle/md5.h REQUIRED)
    find_library(NETTLE_LIBRARY nettle REQUIRED)
    target_include_directories(tarn_archives PRIVATE ${NETTLE_INCLUDE_DIR})
    set(TARN_MD5_LIBS ${NETTLE_LIBRARY})
  endif()
endif()
target_link_libraries(tarn_archives PUBLIC ${TARN_MD5_LIBS})

add_executable(tarnarc tools/tarnarc/tarnarc.cpp tools/tarnarc/tool_host.cpp)
target_link_libraries(tarnarc PRIVATE tarn_archives)

if(TARN_BUILD_TESTS)
  tarn_add_gtest(archives_tests
    SOURCES
      tests/archives/independent_checker.cpp
      tests/archives/archive_fixtures.cpp
      tests/archives/adpcm_test.cpp
      tests/archives/pak_update_test.cpp
      tests/archives/pak_failure_test.cpp
      tests/archives/pak_bounds_test.cpp
      tests/archives/vfs_archive_test.cpp
      tests/archives/vfs_update_test.cpp
      tests/support/temp_dir.cpp
    LIBS tarn_archives)
  # The tool end to end: create, add, verify, list and extract.
  add_test(NAME tarnarc_smoke
    COMMAND ${CMAKE_COMMAND} -DTARNARC=$<TARGET_FILE:tarnarc> -DWORK=${CMAKE_BINARY_DIR}/tarnarc_smoke
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -P ${CMAKE_SOURCE_DIR}/tests/archives/tarnarc_smoke.cmake)
  if(WIN32)
    set_tests_properties(tarnarc_smoke PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
  endif()
endif()

if(TARN_BUILD_BENCH)
  add_executable(bench_archives bench/bench_archives.cpp tools/tarnarc/tool_host.cpp)
  target_link_libraries(bench_archives PRIVATE tarn_archives)
  target_include_directories(bench_archives PRIVATE ${CMAKE_SOURCE_DIR}/tools/tarnarc)
endif()

if(TARN_BUILD_FUZZ AND TARGET tarn_core_fuzz)
  # Instrumented copy of the engines over the instrumented core. The seed
  # corpora live next to the tests, so the targets are registered here rather
  # than through tarn_add_fuzzer.
  add_library(tarn_archives_fuzz STATIC $<TARGET_PROPERTY:tarn_archives,SOURCES>)
  target_include_directories(tarn_archives_fuzz PUBLIC $<TARGET_PROPERTY:tarn_archives,INCLUDE_DIRECTORIES>)
  target_link_libraries(tarn_archives_fuzz PUBLIC tarn_core_fuzz ${TARN_MD5_LIBS})
  foreach(fuzzer fuzz_pak_directory fuzz_vfs_open fuzz_sound_container)
    add_executable(${fuzzer} tests/archives/${fuzzer}.cpp)
    target_link_libraries(${fuzzer} PRIVATE tarn_archives_fuzz)
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_test(NAME ${fuzzer}_smoke
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-smoke.sh $<TARGET_FILE:${fuzzer}>
              ${CMAKE_SOURCE_DIR}/tests/archives/corpus/${fuzzer} ${TARN_FUZZ_SECONDS})
  endforeach()
endif()
