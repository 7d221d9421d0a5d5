#!/usr/bin/env bash
# Builds ksm and its codec library and runs every test: the page (tested in Chromium, Firefox and
# WebKitGTK from the release build), the Windows cross builds (tested under wine from the release
# build), the release build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short fuzzing run of the codec. Ends with a line for each stage and the total, "N passed, N
# failed"; exits 1 when anything failed.
# Usage: ./test.sh            (build directories go under build/)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s\n' "$*"; }

stage_lines=()
passed_total=0
failed_total=0

# record STAGE PASSED FAILED [NOTE]: one line of the closing summary.
record() {
    local line
    line=$(printf '%-48s %4d passed, %d failed' "$1:" "$2" "$3")
    stage_lines+=("$line${4:+, $4}")
    passed_total=$((passed_total + $2))
    failed_total=$((failed_total + $3))
}

# run_ctest STAGE BUILD_DIR: runs the build's tests and records what ctest reports for each.
run_ctest() {
    local log="$2/ctest.log" status=0
    ctest --test-dir "$2" -j"$jobs" --output-on-failure --no-tests=error 2>&1 | tee "$log" ||
        status=$?
    # One line per test: " 3/90 Test #12: Name ....   Passed    0.01 sec", or ***Skipped,
    # ***Failed, ***Timeout, ***Exception, ***Not Run in place of Passed.
    local results passed skipped failed
    results=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" || true)
    passed=$(grep -cE ' Passed +[0-9.]+ sec$' <<<"$results" || true)
    skipped=$(grep -cE '\*\*\*Skipped +[0-9.]+ sec$' <<<"$results" || true)
    failed=$(grep -E '\*\*\*' <<<"$results" | grep -cvE '\*\*\*Skipped +[0-9.]+ sec$' || true)
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1 # ctest itself failed: no tests, or a broken test list
    fi
    record "$1" "$passed" "$failed" "$skipped skipped"
}

# build STAGE BUILD_DIR: a build that fails ends the run, with the summary so far.
build() {
    if ! cmake --build "$2" -j"$jobs"; then
        record "$1 (did not build)" 0 1
        finish || exit 1
    fi
}

finish() {
    step "summary"
    local line
    for line in "${stage_lines[@]}"; do
        echo "$line"
    done
    echo "$passed_total passed, $failed_total failed"
    [ "$failed_total" -eq 0 ]
}

step "the page (Emscripten), shared by every build below"
if command -v emcmake >/dev/null && [ -d web/node_modules/fflate ]; then
  if ! web/build.sh "$PWD/build/web"; then
    record "the page (did not build)" 0 1
    finish || exit 1
  fi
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
build "release build" build/release
run_ctest "release build" build/release

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
echo "The Windows tests skip in this build: they check the cross-built programs, which no"
echo "sanitizer instruments, and they ran with the release build above."
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKSM_BUILD_TESTS=ON -DKSM_SANITIZE=ON \
  -DKSM_WIN64_BUILD_DIR= -DKSM_WIN32_BUILD_DIR=
build "sanitizer build" build/asan
run_ctest "sanitizer build (no Windows tests, see above)" build/asan

step "fuzzing from the committed corpora (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKSM_BUILD_FUZZERS=ON -DKSM_BUILD_TESTS=OFF
build "fuzzing" build/fuzz
fuzz_status=0
fuzz/run.sh build/fuzz "${KSM_FUZZ_SECONDS:-30}" 2>&1 | tee build/fuzz/fuzz.log || fuzz_status=$?
# Each target run is one test; run.sh stops at the first target that finds a crash.
fuzz_targets=$(grep -c '^== fuzz_' build/fuzz/fuzz.log || true)
if [ "$fuzz_status" -eq 0 ]; then
  record "fuzzing (a target each)" "$fuzz_targets" 0
else
  record "fuzzing (a target each)" "$((fuzz_targets > 0 ? fuzz_targets - 1 : 0))" 1
fi

finish
