#!/bin/sh
# Runs each fuzz target for a bounded time from a fresh corpus.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
# Exits non-zero as soon as a target finds a crash; its input is left in BUILD_DIR as crash-*.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$1
seconds=$2
corpus_root=$(mktemp -d)
trap 'rm -rf "$corpus_root"' EXIT
for target in fuzz_compress fuzz_decompress fuzz_silence_cut fuzz_wave_header; do
    mkdir "$corpus_root/$target"
    echo "== $target for $seconds s"
    "$build_dir/$target" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/" "$corpus_root/$target"
done
