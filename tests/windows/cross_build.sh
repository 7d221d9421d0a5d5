#!/bin/sh
# cross_build.sh [WIN64_BUILD_DIR [WIN32_BUILD_DIR]]: cross-builds ksm.exe and mss32.dll for
# 64-bit and 32-bit Windows with mingw-w64 (default build/win64 and build/win32 in the source
# tree) and packs each build into its ZIP. A native build configured with
#   -DKSM_WIN64_BUILD_DIR=<64-bit build> -DKSM_WIN32_BUILD_DIR=<32-bit build>
# then runs the Windows tests in its ctest.
# Needs g++-mingw-w64-x86-64 and g++-mingw-w64-i686 (their -posix compilers); wine for the tests.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
win64_build_dir=${1:-$source_dir/build/win64}
win32_build_dir=${2:-$source_dir/build/win32}

cross_build() { # ARCH BUILD_DIR
    cmake -S "$source_dir" -B "$2" -DCMAKE_BUILD_TYPE=Release \
        --toolchain "$source_dir/cmake/toolchain-mingw-w64-$1.cmake"
    cmake --build "$2" -j2
    (cd "$2" && cpack -G ZIP)
}

cross_build x86_64 "$win64_build_dir"
cross_build i686 "$win32_build_dir"
