# Compiler settings and third-party libraries shared by every target.
if(WIN32)
  set(TARN_MINGW_DEPS /opt/tarn-mingw-deps CACHE PATH "Libraries built for MinGW by scripts/install-deps.sh")
  # The Windows programs must start on a bare system: zlib is linked in
  # rather than taken from zlib1.dll (a tree configured earlier may still
  # name the import library). The cache's zlib, built for size, comes first.
  set(ZLIB_USE_STATIC_LIBS ON)
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
  endif()
  if(EXISTS ${TARN_MINGW_DEPS}/${TARN_MINGW_TRIPLE}/lib/libz.a)
    set(ZLIB_LIBRARY ${TARN_MINGW_DEPS}/${TARN_MINGW_TRIPLE}/lib/libz.a)
    set(ZLIB_LIBRARY_RELEASE ${ZLIB_LIBRARY})
    set(ZLIB_INCLUDE_DIR ${TARN_MINGW_DEPS}/${TARN_MINGW_TRIPLE}/include)
  endif()
endif()
find_package(ZLIB REQUIRED)
if(WIN32)
  message(STATUS "zlib for ${TARN_MINGW_TRIPLE}: ${ZLIB_LIBRARIES}")
endif()

# libdeflate: the package reader inflates and checks entries with it, and
# mksetup deflates with it on the native host. The Windows builds take it from
# the cache scripts/install-deps.sh fills (there is no MinGW package).
if(WIN32)
  set(LIBDEFLATE_INCLUDE_DIR ${TARN_MINGW_DEPS}/${TARN_MINGW_TRIPLE}/include)
  set(LIBDEFLATE_LIBRARY ${TARN_MINGW_DEPS}/${TARN_MINGW_TRIPLE}/lib/libdeflate.a)
  if(NOT EXISTS ${LIBDEFLATE_LIBRARY})
    message(FATAL_ERROR "libdeflate for ${TARN_MINGW_TRIPLE} is missing in ${TARN_MINGW_DEPS}: run scripts/install-deps.sh")
  endif()
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  find_library(LIBDEFLATE_LIBRARY NAMES deflate)
  if(NOT LIBDEFLATE_INCLUDE_DIR OR NOT LIBDEFLATE_LIBRARY)
    message(FATAL_ERROR "libdeflate not found: run scripts/install-deps.sh (package libdeflate-dev)")
  endif()
endif()
add_library(tarn_libdeflate INTERFACE)
target_include_directories(tarn_libdeflate INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
target_link_libraries(tarn_libdeflate INTERFACE ${LIBDEFLATE_LIBRARY})

if(MSVC)
  add_compile_options(/W4)
else()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Tests and tools of the Windows build run through Wine on this host.
  set(TARN_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARN_WINE_RUN})
  # The Windows programs are linked statically and the setup program travels
  # with every package, so release builds are optimised for size and carry no
  # symbol tables. (Section garbage collection gains little here: the PE
  # linker keeps every .eh_frame and .pdata entry and with it every function.)
  add_compile_options($<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-Os>)
  add_link_options($<$<CONFIG:Release>:-s>)
  # The setup program's libraries also hold code for link-time optimisation
  # (cmake/targets/setup.cmake); the other programs link their ordinary code.
  add_link_options($<$<CONFIG:Release>:-fno-lto>)
endif()

# Where the generated build settings live.
set(TARN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
