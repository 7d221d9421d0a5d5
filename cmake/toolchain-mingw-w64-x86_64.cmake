# 64-bit Windows: cmake -S . -B build-win64 --toolchain cmake/toolchain-mingw-w64-x86_64.cmake
set(KSM_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
