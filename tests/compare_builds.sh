#!/bin/bash
# compare_builds.sh OLD_BUILD NEW_BUILD [CORPUS_DIR]: runs the ksm of two build directories
# (each holding ksm and mss32.dll) side by side over the sample, the WAVE files of CORPUS_DIR
# (see bench/make_corpus.sh), their compressed outputs and a set of failure cases,
# and compares standard output, exit status and every file each run leaves. Cases marked
# "refused" are those the new build must refuse (-d of a known container): the same refusal in both
# builds counts as identical; a build before the refusals decoded them, and then the old output is
# shown beside the new one and the case does not count as a difference.
# Exit status: 0 when every other case is byte-identical, 1 otherwise.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_BUILD NEW_BUILD [CORPUS_DIR]" >&2
    exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
corpus=${3:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for build in "$old" "$new"; do
    [ -x "$build/ksm" ] && [ -f "$build/mss32.dll" ] || {
        echo "$0: $build holds no ksm and mss32.dll" >&2
        exit 2
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inputs=$work/inputs
mkdir "$inputs"
compared=0
differing=0
refused=0

# run BUILD DIR ARGS...: runs the build's ksm in DIR, standard input at its end; leaves in DIR
# the files it made, and its output and status in DIR.out beside DIR.
run() {
    local build=$1 dir=$2
    shift 2
    local status=0
    # Named ksm, as the usage text shows the program's name.
    (cd "$dir" && exec -a ksm "$build/ksm" "$@" </dev/null >"$dir.out" 2>&1) || status=$?
    echo "status $status" >>"$dir.out"
}

# compare KIND LABEL ARGS...: KIND is "same" or "refused"; the files named in ARGS after the mode
# are copied from $inputs into each run's folder first.
compare() {
    local kind=$1 label=$2
    shift 2
    local a=$work/old b=$work/new
    rm -rf "$a" "$b" "$a.out" "$b.out"
    mkdir "$a" "$b"
    local argument
    for argument in "$@"; do
        if [ -e "$inputs/$argument" ]; then
            cp -p "$inputs/$argument" "$a/" && cp -p "$inputs/$argument" "$b/"
        fi
    done
    run "$old" "$a" "$@"
    run "$new" "$b" "$@"
    compared=$((compared + 1))
    local refuses=no
    [[ "$(tail -1 "$b.out")" == *"status 1" ]] && refuses=yes
    if cmp -s "$a.out" "$b.out" && diff -r "$a" "$b" >/dev/null; then
        # A refusal both builds make is the same answer.
        [ "$kind" = same ] || [ "$refuses" = yes ] && return 0
        echo "NOT REFUSED by either build: $label"
        differing=$((differing + 1))
        return 0
    fi
    if [ "$kind" = refused ] && [ "$refuses" = yes ]; then
        refused=$((refused + 1))
        echo "refused now: $label"
        sed 's/^/    old: /' "$a.out" | tail -3
        sed 's/^/    new: /' "$b.out" | tail -3
        return 0
    fi
    differing=$((differing + 1))
    echo "DIFFERS: $label"
    diff "$a.out" "$b.out" | sed 's/^/    /' | head -20 || true
    diff -r "$a" "$b" | sed 's/^/    /' | head -5 || true
}

# round_trip FILE: compresses FILE, then decompresses what the old build made of it.
round_trip() {
    local file=$1 base
    base=$(basename "$file")
    cp "$file" "$inputs/$base"
    compare same "-c $base" -c "$base"
    local compressed
    for compressed in "$work/old/${base%.*}.adp" "$work/old/${base%.*}.adx"; do
        if [ -f "$compressed" ]; then
            cp "$compressed" "$inputs/"
            compare same "-d $(basename "$compressed")" -d "$(basename "$compressed")"
        fi
    done
    compare refused "-d $base (a WAVE file)" -d "$base"
}

round_trip "$source_dir/samples/greeting.wav"
if [ -n "$corpus" ]; then
    for file in "$corpus"/*.wav; do
        round_trip "$file"
    done
fi

# Failure cases and inputs that decode as before.
printf '' >"$inputs/empty.adx"
head -c 43 "$source_dir/samples/greeting.wav" >"$inputs/short.wav"
head -c 3 "$source_dir/samples/greeting.wav" >"$inputs/three.adp"
printf 'RIFX\0\0\0\0AVI LIST' >"$inputs/riff_no_wave.wav"
{ printf 'riff    '; tail -c +9 "$source_dir/samples/greeting.wav"; } >"$inputs/lower.wav"
printf 'These are notes, not a sound.\n%.0s' $(seq 200) >"$inputs/notes.txt"
head -c 20000 /dev/urandom >"$inputs/noise.adx"
{ head -c 20 "$source_dir/samples/greeting.wav"; printf '\21\0'; tail -c +23 "$source_dir/samples/greeting.wav"; } >"$inputs/adpcm_tag.wav"
long=$(printf 'n%.0s' $(seq 300))
# Sounds in other containers, made by the peers when they are installed.
for made in greeting.flac greeting.aiff greeting.ogg greeting.mp3 greeting.m4a; do
    if ffmpeg -v quiet -i "$source_dir/samples/greeting.wav" "$inputs/$made" </dev/null 2>/dev/null; then
        compare refused "-d $made" -d "$made"
    fi
done

compare same "no arguments"
compare same "a mode only" -c
compare same "illegal mode" x greeting.wav
compare same "mode with a suffix" -cx greeting.wav
compare same "missing input -c" -c missing.wav
compare same "missing input -d" -d missing.adx
compare same "name too long" -d "$long.adx"
compare same "empty -d" -d empty.adx
compare same "43 bytes -c" -c short.wav
compare same "3 bytes -d" -d three.adp
compare same "lower-case riff -c" -c lower.wav
compare same "format tag 17 -c" -c adpcm_tag.wav
compare same "RIFX without WAVE -d" -d riff_no_wave.wav
compare same "RIFX without WAVE -c" -c riff_no_wave.wav
compare same "text -d" -d notes.txt
compare same "random bytes -d" -d noise.adx
compare same "upper-case mode" -D noise.adx
compare same "double dash" -d -- noise.adx

echo "$compared cases: $((compared - differing - refused)) identical, $refused refused on purpose, $differing differing"
[ "$differing" -eq 0 ]
