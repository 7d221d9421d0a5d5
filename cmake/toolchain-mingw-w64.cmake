# Cross-compiles for Windows with Debian's mingw-w64 packages (g++-mingw-w64-x86-64,
# g++-mingw-w64-i686). Included by toolchain-mingw-w64-x86_64.cmake and
# toolchain-mingw-w64-i686.cmake, which name the target triple in KSM_MINGW_TRIPLE.
#
# The -posix compiler variant is used because the encoder runs on std::thread, which gcc 12's
# -win32 variant does not provide.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${KSM_MINGW_TRIPLE}")

set(CMAKE_C_COMPILER ${KSM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KSM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KSM_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw-w64 tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KSM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
