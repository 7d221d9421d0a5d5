#!/usr/bin/env bash
# Builds ksm and its codec library and runs every test: the release build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzzing run of the codec.
# Usage: ./test.sh            (build directories go under build/)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s\n' "$*"; }

step "release build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKSM_BUILD_TESTS=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release -j"$jobs" --output-on-failure

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKSM_BUILD_TESTS=ON -DKSM_SANITIZE=ON
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan -j"$jobs" --output-on-failure

step "fuzzing the codec's entry points (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKSM_BUILD_FUZZERS=ON -DKSM_BUILD_TESTS=OFF
cmake --build build/fuzz -j"$jobs"
fuzz/run.sh build/fuzz "${KSM_FUZZ_SECONDS:-30}"
