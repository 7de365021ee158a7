# The Windows programs' resources: manifests, icons and version blocks, all
# versions taken from the project's version.
include_guard(GLOBAL)

if(TARN_BUILD_TESTS)
  # The tools name the project's version.
  foreach(tool mksetup tarnarc)
    if(TARGET ${tool})
      add_test(NAME ${tool}_version COMMAND ${tool} --version)
      string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
      set_tests_properties(${tool}_version PROPERTIES PASS_REGULAR_EXPRESSION "^${tool} ${version_pattern}\r?\n$")
      if(WIN32)
        set_tests_properties(${tool}_version PROPERTIES FIXTURES_REQUIRED wine
          ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
      endif()
    endif()
  endforeach()
endif()

if(NOT WIN32)
  return()
endif()

foreach(part MAJOR MINOR PATCH TWEAK)
  set(TARN_VERSION_${part} "${PROJECT_VERSION_${part}}")
  if(TARN_VERSION_${part} STREQUAL "")
    set(TARN_VERSION_${part} 0)
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/resources/tarn_version.h.in ${TARN_GENERATED_DIR}/tarn_version.h @ONLY)

# tarn_resource_script(<rc file> [folders...]): the resource script finds the
# version header, the shared resources and files in the given folders.
function(tarn_resource_script rc)
  set_source_files_properties(${rc} PROPERTIES
    INCLUDE_DIRECTORIES "${TARN_GENERATED_DIR};${CMAKE_SOURCE_DIR}/resources;${ARGN}"
    OBJECT_DEPENDS "${TARN_GENERATED_DIR}/tarn_version.h")
endfunction()

# The setup program's resources; setup.cmake links them into `setup`.
tarn_resource_script(${CMAKE_SOURCE_DIR}/resources/setup.rc)
add_library(tarn_setup_resources OBJECT resources/setup.rc)

foreach(tool mksetup tarnarc)
  if(TARGET ${tool})
    tarn_resource_script(${CMAKE_SOURCE_DIR}/resources/${tool}.rc)
    target_sources(${tool} PRIVATE resources/${tool}.rc)
  endif()
endforeach()

# tarn_check_resources(KIND target...): adds the targets to the resource check
# (see tests/resources/check_resources.py for the kinds).
set_property(GLOBAL PROPERTY TARN_RESOURCE_CHECKS "")
function(tarn_check_resources kind)
  foreach(target ${ARGN})
    set_property(GLOBAL APPEND PROPERTY TARN_RESOURCE_CHECKS "${kind}=$<TARGET_FILE:${target}>")
  endforeach()
endfunction()
foreach(tool mksetup tarnarc)
  if(TARGET ${tool})
    tarn_check_resources(tool ${tool})
  endif()
endforeach()
# The setup program is defined after this file; its check is added at the end
# of the configuration, once every program exists.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarn_register_resource_check)
function(tarn_register_resource_check)
  if(NOT TARN_BUILD_TESTS)
    return()
  endif()
  if(TARGET setup)
    tarn_check_resources(setup setup)
  endif()
  get_property(checks GLOBAL PROPERTY TARN_RESOURCE_CHECKS)
  set(native_mksetup_dir ${CMAKE_SOURCE_DIR}/build/native)
  if(DEFINED TARN_NATIVE_BUILD_DIR)
    set(native_mksetup_dir ${TARN_NATIVE_BUILD_DIR})
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  find_program(TARN_WRESTOOL wrestool)
  if(checks AND Python3_FOUND AND TARN_WRESTOOL)
    add_test(NAME program_resources
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/resources/check_resources.py ${PROJECT_VERSION} ${checks})
  endif()
  # mksetup's icon writer (Windows build under Wine, and the native build when
  # there is one) against the platform's resource functions, on the launchers'
  # stand-in as the setup program.
  if(TARGET mksetup AND TARGET launcher_probe AND TARN_WRESTOOL)
    add_executable(stub_icon_system tests/compiler/stub_icon_system.cpp)
    target_link_options(stub_icon_system PRIVATE -municode)
    set(native_mksetup ${native_mksetup_dir}/mksetup)
    add_test(NAME stub_icon_crosscheck
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/compiler/stub_icon_crosscheck.sh
              $<TARGET_FILE:mksetup> $<TARGET_FILE:stub_icon_system> $<TARGET_FILE:launcher_probe>
              ${native_mksetup} ${CMAKE_SOURCE_DIR}/examples/demo ${CMAKE_BINARY_DIR}/stub_icon_crosscheck)
    set_tests_properties(stub_icon_crosscheck PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${TARN_WINEPREFIX}")
  endif()
  # A setup signed by mksetup's --finalize installs (the stand-in runs until
  # the setup program exists).
  if(TARGET setup)
    set(signed_stub setup)
  elseif(TARGET launcher_probe)
    set(signed_stub launcher_probe)
  endif()
  if(DEFINED signed_stub)
    add_test(NAME e2e_signed
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/signed_e2e.sh $<TARGET_FILE:${signed_stub}>
              ${native_mksetup_dir} ${CMAKE_BINARY_DIR}/e2e/signed)
    set_tests_properties(e2e_signed PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RESOURCE_LOCK wine_e2e)
  endif()
endfunction()
