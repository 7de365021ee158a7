# The setup program: its portable engine (start-up, runner, run steps,
# uninstaller, page model and runs over the TSystem interface), the Win32
# layer and the program itself, with their tests.
#
# Each subsystem folder holds modules of several libraries; the engine takes
# every module of the folders that no earlier library claimed.
if(NOT TARGET tarn_script)
  include(${CMAKE_CURRENT_LIST_DIR}/compiler.cmake)
endif()
# Manifests, icons and version blocks of the Windows programs.
include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)

file(GLOB TARN_SETUP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Setup/base/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/package/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/patching/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/language/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/script/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/uninstall/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/startup/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/commands/*.cpp
  ${CMAKE_SOURCE_DIR}/Setup/wizard/*.cpp)
foreach(owner tarn_core tarn_platform tarn_script tarn_compile tarn_language tarn_archives)
  get_target_property(owned ${owner} SOURCES)
  foreach(source ${owned})
    list(REMOVE_ITEM TARN_SETUP_SOURCES ${CMAKE_SOURCE_DIR}/${source})
  endforeach()
endforeach()

foreach(source ${TARN_POSIX_HALVES})
  list(REMOVE_ITEM TARN_SETUP_SOURCES ${CMAKE_SOURCE_DIR}/${source})
endforeach()

if(NOT TARN_SETUP_SOURCES)
  return()
endif()
add_library(tarn_setup STATIC ${TARN_SETUP_SOURCES})
target_include_directories(tarn_setup PUBLIC ${TARN_SETUP_INCLUDE_DIRS})
target_link_libraries(tarn_setup PUBLIC tarn_script tarn_language tarn_archives tarn_core Threads::Threads)

if(TARN_BUILD_TESTS)
  # The engine's tests run natively over the host stand-in of TSystem (and
  # under Wine in the Windows build, over the same stand-in).
  file(GLOB TARN_SETUP_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/setup/*.cpp)
  if(TARN_SETUP_TESTS)
    tarn_add_gtest(setup_tests
      SOURCES ${TARN_SETUP_TESTS} tests/support/temp_dir.cpp tests/support/host_system.cpp
      LIBS tarn_setup)
    target_compile_definitions(setup_tests PRIVATE TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()

if(COMMAND tarn_add_fuzzer AND TARGET tarn_archives_fuzz AND TARGET tarn_script_fuzz)
  # Instrumented copy of the engine for the fuzz targets of what the setup
  # program reads: layouts, page sets, its command line, the install log's
  # removals, picture headers. They run over the host stand-in of TSystem.
  add_library(tarn_setup_fuzz STATIC ${TARN_SETUP_SOURCES})
  target_include_directories(tarn_setup_fuzz PUBLIC ${TARN_SETUP_INCLUDE_DIRS})
  target_link_libraries(tarn_setup_fuzz PUBLIC tarn_script_fuzz tarn_language_fuzz tarn_archives_fuzz tarn_core_fuzz
    Threads::Threads)
  add_library(tarn_setup_fuzz_support STATIC tests/fuzz/fuzz_setup_process.cpp tests/support/host_system.cpp
    tests/support/temp_dir.cpp)
  target_include_directories(tarn_setup_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/fuzz
    ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(tarn_setup_fuzz_support PRIVATE TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(tarn_setup_fuzz_support PUBLIC tarn_setup_fuzz)
  foreach(fuzzer fuzz_layout fuzz_page_set fuzz_command_line fuzz_uninstall_plan fuzz_picture_headers)
    tarn_add_fuzzer(${fuzzer} tests/fuzz/${fuzzer}.cpp tarn_setup_fuzz_support)
  endforeach()
endif()

if(WIN32)
  # The thin Windows layer: one module per area, and the program's windows.
  file(GLOB TARN_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Setup/win32/*.cpp
    ${CMAKE_SOURCE_DIR}/Setup/win32/wizard/*.cpp)
  list(REMOVE_ITEM TARN_WIN32_SOURCES ${CMAKE_SOURCE_DIR}/Setup/win32/setup_main.cpp
    ${CMAKE_SOURCE_DIR}/Setup/win32/library_failures.cpp)
  foreach(source ${TARN_WIN32_HALVES})
    list(REMOVE_ITEM TARN_WIN32_SOURCES ${CMAKE_SOURCE_DIR}/${source})
  endforeach()
  if(TARN_WIN32_SOURCES)
    add_library(tarn_win32 STATIC ${TARN_WIN32_SOURCES})
    target_include_directories(tarn_win32 PUBLIC ${CMAKE_SOURCE_DIR}/Setup/win32 ${CMAKE_SOURCE_DIR}/Setup/win32/wizard)
    # JPEG pictures of the wizard's pages come through the platform's picture
    # loader (oleaut32).
    target_link_libraries(tarn_win32 PUBLIC tarn_setup ole32 oleaut32 uuid shell32 advapi32 user32 gdi32)
    # The wizard's tests make their JPEG pictures with libjpeg as
    # scripts/install-deps.sh builds it for MinGW.
    set(TARN_JPEG_DIR ${TARN_MINGW_DEPS}/${TARN_MINGW_TRIPLE})
    if(TARN_BUILD_TESTS AND NOT EXISTS ${TARN_JPEG_DIR}/lib/libjpeg.a)
      message(FATAL_ERROR "libjpeg for ${TARN_MINGW_TRIPLE} is missing in ${TARN_JPEG_DIR}: run scripts/install-deps.sh")
    endif()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/Setup/win32/setup_main.cpp)
    # The program is built without C++ exceptions (Setup/base/tarn_error.h
    # says where its errors end then): its libraries are compiled a second
    # time for it. The tests and the tools link the ordinary ones.
    # It asks no object for its type either (no dynamic_cast, no typeid), and
    # functions called once stay functions: inlined, they made it 3 KB larger.
    set(TARN_PROGRAM_PARTS tarn_core tarn_platform tarn_script tarn_language tarn_archives tarn_setup tarn_win32)
    set(TARN_PROGRAM_FLAGS -fno-exceptions -fno-rtti -fno-inline-functions-called-once)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
      # On i686 unwind tables only serve exceptions; x86_64 keeps them (the
      # system's own stack walks use them).
      list(APPEND TARN_PROGRAM_FLAGS -fno-asynchronous-unwind-tables -fno-unwind-tables)
    endif()
    foreach(part ${TARN_PROGRAM_PARTS})
      get_target_property(sources ${part} SOURCES)
      get_target_property(libraries ${part} LINK_LIBRARIES)
      if(NOT libraries)
        set(libraries)
      endif()
      set(program_libraries)
      foreach(library ${libraries})
        if(library IN_LIST TARN_PROGRAM_PARTS)
          list(APPEND program_libraries ${library}_program)
        else()
          list(APPEND program_libraries ${library})
        endif()
      endforeach()
      add_library(${part}_program STATIC ${sources})
      target_include_directories(${part}_program PUBLIC $<TARGET_PROPERTY:${part},INCLUDE_DIRECTORIES>)
      target_compile_definitions(${part}_program PUBLIC $<TARGET_PROPERTY:${part},COMPILE_DEFINITIONS>)
      target_link_libraries(${part}_program PUBLIC ${program_libraries})
    endforeach()

    # The program raises the C++ library's own failures itself
    # (library_failures.cpp), so the library's exception classes stay out.
    add_executable(setup WIN32 Setup/win32/setup_main.cpp Setup/win32/library_failures.cpp)
    target_link_libraries(setup PRIVATE tarn_win32_program)
    if(TARGET tarn_setup_resources)
      target_link_libraries(setup PRIVATE tarn_setup_resources)
    endif()
    target_link_options(setup PRIVATE -municode)
    # Release builds of the program are optimised at link time: what it never
    # calls is dropped before code is generated (section garbage collection
    # alone keeps nearly everything). One partition: GCC 12 for MinGW fails
    # on several.
    foreach(part ${TARN_PROGRAM_PARTS} setup)
      set(target ${part}_program)
      if(part STREQUAL "setup")
        set(target setup)
      endif()
      target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${TARN_PROGRAM_FLAGS}>
        $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-flto -ffunction-sections -fdata-sections>
        "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/string_instances.h>")
    endforeach()
    target_link_options(setup PRIVATE ${TARN_PROGRAM_FLAGS}
      $<$<CONFIG:Release>:-flto -flto-partition=none -Wl,--gc-sections>)
  endif()
endif()

# End-to-end tests of the program under Wine; the demo's uninstaller carries
# the finaliser.
include(${CMAKE_CURRENT_LIST_DIR}/finaliser.cmake)
if(WIN32 AND TARN_BUILD_TESTS AND TARGET setup AND TARGET finaliser)
  include(${CMAKE_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
endif()

# Tests of the Windows layer and of the program, run under Wine.
if(WIN32 AND TARN_BUILD_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/win32/CMakeLists.txt)
  include(${CMAKE_SOURCE_DIR}/tests/win32/CMakeLists.txt)
endif()

# The wizard window under Wine on a virtual display.
if(WIN32 AND TARN_BUILD_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/win32_wizard/CMakeLists.txt)
endif()
