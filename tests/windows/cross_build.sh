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

# The 64-bit build also makes the stand-in library that the wine tests load; the 32-bit build
# runs nowhere, so it makes only what its ZIP holds.
cross_build() { # ARCH BUILD_DIR BUILD_TESTS
    cmake -S "$source_dir" -B "$2" -DCMAKE_BUILD_TYPE=Release -DKSM_BUILD_TESTS="$3" \
        --toolchain "$source_dir/cmake/toolchain-mingw-w64-$1.cmake"
    cmake --build "$2" -j2
    if "$source_dir/web/build.sh" --check; then
        cmake --build "$2" --target ksm_web
    fi
    (cd "$2" && cpack -G ZIP)
}

cross_build x86_64 "$win64_build_dir" ON
cross_build i686 "$win32_build_dir" OFF
