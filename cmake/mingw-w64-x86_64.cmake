# Cross-building movitrax.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake
# The -posix compiler: its thread model gives std::thread (the win32 one
# does not).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The resource compiler of the same toolchain (CMake does not derive it
# from the -posix compiler's name).
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
