#!/usr/bin/env bash
# Builds ksm and its codec library and runs every test: the page (tested in chromium from the
# release build), the Windows cross builds (tested under wine from the release build), the
# release build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of the codec.
# Usage: ./test.sh            (build directories go under build/)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s\n' "$*"; }

step "the page (Emscripten), shared by every build below"
if command -v emcmake >/dev/null && [ -d web/node_modules/fflate ]; then
  web/build.sh "$PWD/build/web"
  export KSM_WEB_PAGE_DIR="$PWD/build/web"
elif [ -n "${CI:-}" ]; then
  echo "Emscripten or web/node_modules is missing: .ci/run should have installed them" >&2
  exit 1
else
  echo "skipped: Emscripten or web/node_modules is missing (.ci/run installs them); the page's tests will skip"
fi

step "Windows cross builds (64-bit and 32-bit)"
windows_builds=()
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null; then
  tests/windows/cross_build.sh "$PWD/build/win64" "$PWD/build/win32"
  windows_builds=(-DKSM_WIN64_BUILD_DIR="$PWD/build/win64" -DKSM_WIN32_BUILD_DIR="$PWD/build/win32")
elif [ -n "${CI:-}" ]; then
  echo "mingw-w64 is missing: .ci/run should have installed it" >&2
  exit 1
else
  echo "skipped: mingw-w64 is not installed (.ci/run installs it); the Windows tests will skip"
fi

step "release build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKSM_BUILD_TESTS=ON -DKSM_BUILD_BENCHMARKS=ON \
  "${windows_builds[@]}"
cmake --build build/release -j"$jobs"
ctest --test-dir build/release -j"$jobs" --output-on-failure --no-tests=error

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKSM_BUILD_TESTS=ON -DKSM_SANITIZE=ON
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan -j"$jobs" --output-on-failure --no-tests=error

step "fuzzing the codec's entry points (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKSM_BUILD_FUZZERS=ON -DKSM_BUILD_TESTS=OFF
cmake --build build/fuzz -j"$jobs"
fuzz/run.sh build/fuzz "${KSM_FUZZ_SECONDS:-30}"
