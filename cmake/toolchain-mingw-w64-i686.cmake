# 32-bit Windows: cmake -S . -B build-win32 --toolchain cmake/toolchain-mingw-w64-i686.cmake
set(KSM_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
