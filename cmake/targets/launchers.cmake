# The game launchers TarnFull and TarnDedicated (Windows only), and their tests
# under Wine with a stand-in for the game's programs.
if(NOT WIN32)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)

foreach(launcher TarnFull TarnDedicated)
  tarn_resource_script(${CMAKE_SOURCE_DIR}/launchers/${launcher}.rc ${CMAKE_SOURCE_DIR}/launchers)
  add_executable(${launcher} WIN32 launchers/launcher.cpp launchers/launcher_command_line.cpp
                 launchers/${launcher}.rc)
  # No exceptions and no run-time type data: the launchers link no C++ library.
  target_compile_options(${launcher} PRIVATE -fno-exceptions -fno-rtti)
  target_link_options(${launcher} PRIVATE -municode -s)
  target_link_libraries(${launcher} PRIVATE shell32)
endforeach()
tarn_check_resources(launcher TarnFull)
tarn_check_resources(launcher-admin TarnDedicated)
target_compile_definitions(TarnFull PRIVATE LAUNCHER_TARGET=L"TarnClient.exe")
target_compile_definitions(TarnDedicated PRIVATE LAUNCHER_TARGET=L"TarnServerManager.exe")

if(TARN_BUILD_TESTS)
  # Stands in for the game's programs: writes the arguments it received.
  tarn_resource_script(${CMAKE_SOURCE_DIR}/tests/launchers/launcher_probe.rc ${CMAKE_SOURCE_DIR}/launchers)
  add_executable(launcher_probe WIN32 tests/launchers/launcher_probe.cpp tests/launchers/launcher_probe.rc)
  target_link_options(launcher_probe PRIVATE -municode)
  target_link_libraries(launcher_probe PRIVATE shell32)
  tarn_add_gtest(launcher_tests
    SOURCES tests/launchers/launcher_test.cpp launchers/launcher_command_line.cpp
    LIBS shell32)
  target_include_directories(launcher_tests PRIVATE ${CMAKE_SOURCE_DIR}/launchers)
  target_compile_definitions(launcher_tests PRIVATE
    TARN_FULL_EXE="$<TARGET_FILE:TarnFull>" TARN_DEDICATED_EXE="$<TARGET_FILE:TarnDedicated>"
    TARN_PROBE_EXE="$<TARGET_FILE:launcher_probe>")
  add_dependencies(launcher_tests TarnFull TarnDedicated launcher_probe)
  # Drive T: of the test prefix maps an empty folder, for a launcher in a
  # drive's root folder.
  set(drive_link ${TARN_WINEPREFIX}/dosdevices/t:)
  set(drive_folder ${CMAKE_BINARY_DIR}/launcher_drive)
  add_test(NAME launcher_drive_map
    COMMAND sh -c "rm -rf '${drive_folder}' && mkdir -p '${drive_folder}' && ln -sfn '${drive_folder}' '${drive_link}'")
  add_test(NAME launcher_drive_unmap COMMAND rm -f ${drive_link})
  set_tests_properties(launcher_drive_map PROPERTIES FIXTURES_SETUP launcher_drive FIXTURES_REQUIRED wine)
  set_tests_properties(launcher_drive_unmap PROPERTIES FIXTURES_CLEANUP launcher_drive FIXTURES_REQUIRED wine)
  set_tests_properties(launcher_tests PROPERTIES FIXTURES_REQUIRED "wine;launcher_drive"
    ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX};TARN_LAUNCHER_DRIVE=T")
endif()

# The launchers load no library from their own folder (tests/win32).
if(TARN_BUILD_TESTS AND TARGET planted_library)
  add_test(NAME launcher_imports
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/win32/check_imports.py $<TARGET_FILE:TarnFull>
            $<TARGET_FILE:TarnDedicated>)
  add_test(NAME planted_library_launcher
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win32/planted_library_test.sh $<TARGET_FILE:planted_library>
            ${CMAKE_BINARY_DIR}/planted/launcher $<TARGET_FILE:TarnFull>)
  set_tests_properties(planted_library_launcher PROPERTIES FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
endif()
