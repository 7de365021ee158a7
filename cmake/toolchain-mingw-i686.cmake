set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARN_MINGW_TRIPLE i686-w64-mingw32)
# The release build: the compiler's win32 thread model. The programs take
# their threads and locks from the system (Setup/base/threading.h), so the
# C++ library then needs no POSIX thread layer beneath it (about 35 KB of every
# program). That model has no std::thread or std::mutex, which the tests use:
# they are built and run in the x86_64 build, whose compiler keeps the posix
# model. Everything is linked statically so the programs run on a bare Windows
# without extra DLLs.
set(CMAKE_C_COMPILER ${TARN_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TARN_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${TARN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
