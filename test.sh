#!/usr/bin/env bash
# Builds ksm and its codec library and runs every test: the page (tested in Chromium, Firefox and
# WebKitGTK from the release build), the Windows cross builds (tested under wine from the release
# build), the release build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short fuzzing run of the codec. Ends with a line for each stage, with its time, and the
# total, "N passed, N failed"; exits 1 when anything failed.
# Usage: ./test.sh            (build directories go under build/)
#        KSM_FUZZ_SECONDS=N ./test.sh   (each fuzz target runs N seconds, 10 by default)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

stage_lines=()
passed_total=0
failed_total=0
stage_started=$SECONDS
build_seconds=

# stage TITLE: a heading, and the start of the time that the stage's summary line gives.
stage() {
    printf '\n== %s\n' "$*"
    stage_started=$SECONDS
    build_seconds=
}

# stage_time: the current stage's seconds so far, and those of its build when it had one.
stage_time() {
    printf '%d s' $((SECONDS - stage_started))
    if [ -n "$build_seconds" ]; then
        printf ' (build %d s)' "$build_seconds"
    fi
}

# summary_line STAGE RESULT: a line of the closing summary, the stage's time beside its result.
summary_line() {
    stage_lines+=("$(printf '%-50s %-20s %s' "$1:" "$(stage_time)" "$2")")
}

# record STAGE PASSED FAILED [NOTE]: the summary line of a stage that ran tests.
record() {
    summary_line "$1" "$(printf '%4d passed, %d failed' "$2" "$3")${4:+, $4}"
    passed_total=$((passed_total + $2))
    failed_total=$((failed_total + $3))
}

# record_built STAGE: the summary line of a stage that builds and tests nothing itself.
record_built() {
    summary_line "$1" "built"
}

# run_ctest STAGE BUILD_DIR [CTEST OPTION...]: runs the build's tests and records what ctest
# reports for each.
run_ctest() {
    local stage=$1 build_dir=$2 log="$2/ctest.log" status=0
    shift 2
    # A test that has not ended after ten minutes (the browser engines have longer) hangs: it
    # fails, and the run goes on.
    ctest --test-dir "$build_dir" -j"$jobs" --output-on-failure --no-tests=error --timeout 600 \
        "$@" 2>&1 |
        tee "$log" || status=$?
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
    record "$stage" "$passed" "$failed" "$skipped skipped"
}

# failed_build STAGE: a build that failed ends the run, with the summary so far.
failed_build() {
    record "$1 (did not build)" 0 1
    finish || exit 1
}

# build STAGE BUILD_DIR [TARGET...]: builds everything, or the targets named.
build() {
    local stage=$1 build_dir=$2 started=$SECONDS targets=()
    shift 2
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    cmake --build "$build_dir" -j"$jobs" "${targets[@]}" || failed_build "$stage"
    build_seconds=$((SECONDS - started))
}

finish() {
    printf '\n== summary\n'
    local line
    for line in "${stage_lines[@]}"; do
        echo "$line"
    done
    printf "%-50s %s\n" "all stages:" "$SECONDS s"
    echo "$passed_total passed, $failed_total failed"
    [ "$failed_total" -eq 0 ]
}

stage "the page (Emscripten), in build/web for every build below"
if web/build.sh --check; then
  web/build.sh build/web || failed_build "the page"
  record_built "the page"
elif [ -n "${CI:-}" ]; then
  echo ".ci/run should have installed what the page needs" >&2
  exit 1
else
  echo "skipped (.ci/run installs what is missing); the page's tests will skip"
fi

stage "Windows cross builds (64-bit and 32-bit)"
windows_builds=()
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null; then
  tests/windows/cross_build.sh "$PWD/build/win64" "$PWD/build/win32" ||
    failed_build "Windows cross builds"
  record_built "Windows cross builds"
  windows_builds=(-DKSM_WIN64_BUILD_DIR="$PWD/build/win64" -DKSM_WIN32_BUILD_DIR="$PWD/build/win32")
elif [ -n "${CI:-}" ]; then
  echo "mingw-w64 is missing: .ci/run should have installed it" >&2
  exit 1
else
  echo "skipped: mingw-w64 is not installed (.ci/run installs it); the Windows tests will skip"
fi

stage "release build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKSM_BUILD_TESTS=ON -DKSM_BUILD_BENCHMARKS=ON \
  "${windows_builds[@]}"
build "release build" build/release
run_ctest "release build" build/release

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
echo "The Windows tests skip in this build: they check the cross-built programs, which no"
echo "sanitizer instruments, and they ran with the release build above. Nor does it run the"
echo "README's first command or the package tests (labels slow-build, slow-package): they"
echo "build and package the project with CMake, cpack and dpkg, and run no code of this build"
echo "that the other tests do not."
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKSM_BUILD_TESTS=ON -DKSM_SANITIZE=ON \
  -DKSM_WIN64_BUILD_DIR= -DKSM_WIN32_BUILD_DIR=
build "sanitizer build" build/asan
run_ctest "sanitizer build (fewer tests, see above)" build/asan \
  -LE 'slow-build|slow-package'

# The committed corpora are replayed by both test builds above; this stage looks for new inputs.
stage "fuzzing from the committed corpora (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKSM_BUILD_FUZZERS=ON -DKSM_BUILD_TESTS=OFF
build "fuzzing" build/fuzz fuzzers
fuzz_status=0
fuzz/run.sh build/fuzz "${KSM_FUZZ_SECONDS:-10}" 2>&1 | tee build/fuzz/fuzz.log || fuzz_status=$?
# Each target run is one test; run.sh stops at the first target that finds a crash.
fuzz_runs=$(grep -c '^== fuzz_' build/fuzz/fuzz.log || true)
if [ "$fuzz_status" -eq 0 ]; then
  record "fuzzing (a target each)" "$fuzz_runs" 0
else
  record "fuzzing (a target each)" "$((fuzz_runs > 0 ? fuzz_runs - 1 : 0))" 1
fi

finish
