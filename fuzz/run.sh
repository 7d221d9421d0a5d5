#!/bin/sh
# Runs each fuzz target of a libFuzzer build for a bounded time, starting from its committed
# corpus (fuzz/corpus/TARGET, copied so that the inputs found stay out of the source tree).
# Usage: fuzz/run.sh BUILD_DIR SECONDS
# Exits non-zero as soon as a target finds a crash; its input is left in BUILD_DIR as crash-*.
# Commit such an input as fuzz/corpus/TARGET/regression-NAME once it is fixed: every build with
# the tests replays the corpus under ctest.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$1
seconds=$2
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
corpus_root=$(mktemp -d)
trap 'rm -rf "$corpus_root"' EXIT
for target in fuzz_compress fuzz_decompress fuzz_silence_cut fuzz_wave_header; do
    cp -R "$fuzz_dir/corpus/$target" "$corpus_root/$target"
    options="-max_len=8192"
    case $target in
    # Longer inputs only repeat the paths of short ones at a fraction of the speed.
    fuzz_compress) options="-max_len=1024" ;;
    fuzz_wave_header) options="$options -dict=$fuzz_dir/wave.dict" ;;
    esac
    echo "== $target for $seconds s"
    # shellcheck disable=SC2086 # the options are words
    "$build_dir/$target" -max_total_time="$seconds" $options -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/" "$corpus_root/$target"
done
