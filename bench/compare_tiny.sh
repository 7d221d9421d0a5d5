#!/usr/bin/env bash
# compare_tiny.sh KSM_BUILD_DIR: runs compare.sh once on a few tiny files made by sox (one
# frame, a block and a frame, a tenth of a second) and checks that both tables come out, so the
# script keeps working. Run by CTest in builds with the benchmarks.
set -euo pipefail
build=$1
for tool in sox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sox -n -r 44100 -c 1 -b 16 "$dir/one_frame.wav" synth 1s sine 440
sox -n -r 44100 -c 2 -b 16 "$dir/block_and_frame.wav" synth 66s square 300
sox -n -r 22050 -c 2 -b 16 "$dir/tenth.wav" synth 0.1 sine 440 vol 0.5
RUNS=1 "$(dirname "$0")/compare.sh" "$dir" "$build" | tee "$dir/tables.txt"
grep -q '^mean ' "$dir/tables.txt"
[ "$(grep -c '^block_and_frame \|^one_frame \|^tenth ' "$dir/tables.txt")" -eq 6 ]
