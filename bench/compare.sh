#!/usr/bin/env bash
# compare.sh DIR [KSM_BUILD_DIR]: how `ksm` does on the WAVE files in DIR, in two tables.
#
# Quality: the SNR of each file after `ksm -c` and after the greedy reference (the plain greedy
# quantiser at the same block format, step index carried across blocks, exact first sample in
# each header: `codec_lab greedy`), both decoded by sox, the standard decoder. Mean rows give the
# average SNR and gain over the files.
#
# Speed, whole processes timed side by side by hyperfine (or, without it, the median of RUNS plain
# runs): `ksm -c` against ffmpeg's IMA ADPCM WAVE encoder on one thread, and `ksm -d` against
# `sox -D in.wav -b 16 out.wav` decoding the same blocks wrapped as a WAVE file.
#
# KSM_BUILD_DIR (default: build/release under the source tree) must hold ksm, mss32.dll and
# codec_lab, which a build with -DKSM_BUILD_BENCHMARKS=ON makes. RUNS (default 5) sets the timed
# runs per command. Needs sox and ffmpeg. Every input is first brought to 16-bit PCM by sox.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1" ]; then
    echo "usage: $0 DIR [KSM_BUILD_DIR]" >&2
    exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$source_dir/build/release}" && pwd)
ksm=$build/ksm
lab=$build/codec_lab
runs=${RUNS:-5}
for program in "$ksm" "$lab"; do
    [ -x "$program" ] || { echo "$program is missing: build with -DKSM_BUILD_BENCHMARKS=ON" >&2; exit 1; }
done
for program in sox ffmpeg; do
    command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done

shopt -s nullglob nocaseglob
inputs=("$1"/*.wav)
shopt -u nocaseglob
[ ${#inputs[@]} -gt 0 ] || { echo "no .wav files in $1" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# seconds CSV: the mean time of each command hyperfine timed, one per line.
hyperfine_means() { tail -n +2 "$1" | awk -F, '{ print $2 }'; }

# time_pair NAME COMMAND1 COMMAND2: prints the two whole-process times in seconds.
time_pair() {
    if command -v hyperfine >/dev/null; then
        hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$scratch/$1.csv" \
            "$2" "$3" >/dev/null 2>&1
        hyperfine_means "$scratch/$1.csv" | tr '\n' ' '
        echo
    else
        local command
        for command in "$2" "$3"; do
            for _ in $(seq "$runs"); do
                local start end
                start=$(date +%s%N)
                bash -c "$command" >/dev/null 2>&1
                end=$(date +%s%N)
                echo $(( end - start ))
            done | sort -n | awk '{ t[NR] = $1 } END { printf "%.6f ", t[int((NR + 1) / 2)] / 1e9 }'
        done
        echo
    fi
}

quality_rows=()
speed_rows=()
for input in "${inputs[@]}"; do
    name=$(basename "${input%.*}")
    work=$scratch/$name
    mkdir -p "$work/decode"
    sox -D "$input" -b 16 -e signed-integer "$work/source.wav"
    read -r channels rate frames < <("$lab" info "$work/source.wav")
    if [ "$frames" -eq 0 ]; then
        echo "skipping $name: no samples" >&2
        continue
    fi
    ext=adx
    [ "$channels" -eq 1 ] && ext=adp

    (cd "$work" && "$ksm" -c source.wav </dev/null >/dev/null)
    "$lab" greedy "$work/source.wav" "$work/greedy.$ext"
    for coder in source greedy; do
        "$lab" wrap "$work/$coder.$ext" "$channels" "$rate" "$frames" "$work/$coder.adpcm.wav"
        sox -D "$work/$coder.adpcm.wav" -b 16 -e signed-integer "$work/$coder.decoded.wav"
    done
    ours=$("$lab" snr "$work/source.wav" "$work/source.decoded.wav")
    greedy=$("$lab" snr "$work/source.wav" "$work/greedy.decoded.wav")
    seconds=$(awk -v f="$frames" -v r="$rate" 'BEGIN { printf "%.1f", f / r }')
    quality_rows+=("$name $channels $seconds $greedy $ours")

    cp "$work/source.$ext" "$work/decode/sound.$ext"
    read -r ksm_c ffmpeg_c < <(time_pair "$name-c" \
        "cd '$work' && '$ksm' -c source.wav </dev/null" \
        "ffmpeg -nostdin -threads 1 -y -loglevel error -i '$work/source.wav' -c:a adpcm_ima_wav '$work/ffmpeg.wav'")
    read -r ksm_d sox_d < <(time_pair "$name-d" \
        "cd '$work/decode' && '$ksm' -d sound.$ext </dev/null" \
        "sox -D '$work/source.adpcm.wav' -b 16 '$work/sox.wav'")
    speed_rows+=("$name $ksm_c $ffmpeg_c $ksm_d $sox_d")
done

echo "SNR in dB, decoded by sox"
printf '%s\n' "${quality_rows[@]}" | awk '
    BEGIN { printf "%-28s %3s %8s %9s %9s %7s\n", "file", "ch", "seconds", "greedy", "ksm -c", "gain" }
    {
        gain = ($4 == "inf" || $5 == "inf") ? "-" : sprintf("%+.2f", $5 - $4)
        printf "%-28s %3s %8s %9s %9s %7s\n", $1, $2, $3, $4, $5, gain
        if (gain != "-") { n++; g += $4; o += $5 }
    }
    END { if (n) printf "%-28s %3s %8s %9.2f %9.2f %+7.2f\n", "mean", "", "", g / n, o / n, (o - g) / n }'
echo
echo "Whole-process time in seconds"
printf '%s\n' "${speed_rows[@]}" | awk '
    BEGIN { printf "%-28s %8s %8s %6s   %8s %8s %6s\n", "file", "ksm -c", "ffmpeg", "ratio", "ksm -d", "sox", "ratio" }
    { printf "%-28s %8.3f %8.3f %6.2f   %8.3f %8.3f %6.2f\n", $1, $2, $3, $2 / $3, $4, $5, $4 / $5 }'
