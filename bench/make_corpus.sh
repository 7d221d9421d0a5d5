#!/usr/bin/env bash
# make_corpus.sh [DIR]: writes the sounds the quality and speed figures are measured on into DIR
# (default /tmp/ksm-corpus), as 16-bit PCM WAVE files at 44100 Hz, from sounds that Debian
# packages ship: recorded and synthetic speech, game music, desktop effects, full-scale synthetic
# signals and five minutes of stereo music for timings. sox runs without dither (-D) and in its
# repeatable mode (-R), so the files come out the same on every machine.
#
# Needs, once, as root:
#   apt-get install --no-install-recommends sox libsox-fmt-all espeak-ng alsa-utils \
#       sound-theme-freedesktop tumiki-fighters-data extremetuxracer-data
set -euo pipefail

out=${1:-/tmp/ksm-corpus}
alsa=/usr/share/sounds/alsa
desktop=/usr/share/sounds/freedesktop/stereo
tumiki=/usr/share/games/tumiki-fighters/sounds
tuxracer=/usr/share/games/etr/music

for source in "$alsa/Front_Left.wav" "$desktop/bell.oga" "$tumiki/just_over_the_horizon.ogg" \
    "$tuxracer/credits1-cp.ogg"; do
    if [ ! -e "$source" ]; then
        echo "$source is missing: install the packages named at the top of $0" >&2
        exit 1
    fi
done
for program in sox espeak-ng; do
    command -v "$program" >/dev/null || { echo "$program is missing" >&2; exit 1; }
done

mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sox=(sox -D -R -V1)
# as_corpus_wave SOURCE OUTPUT CHANNELS [EFFECT...]: 16-bit signed PCM at 44100 Hz.
as_corpus_wave() {
    local source=$1 output=$2 channels=$3
    shift 3
    "${sox[@]}" "$source" -b 16 -e signed-integer "$output" "$@" channels "$channels" rate -v 44100
}

# join_converted OUTPUT FOLDER EXTENSION CHANNELS NAME...: the named sounds, each converted,
# one after another.
join_converted() {
    local output=$1 folder=$2 extension=$3 channels=$4
    shift 4
    local parts=()
    for name in "$@"; do
        as_corpus_wave "$folder/$name$extension" "$scratch/$name.wav" "$channels"
        parts+=("$scratch/$name.wav")
    done
    "${sox[@]}" "${parts[@]}" "$output"
}

# Recorded speech, mono: eight short announcements.
join_converted "$out/speech_recorded_m.wav" "$alsa" .wav 1 \
    Front_Left Front_Center Front_Right Side_Left Side_Right Rear_Left Rear_Center Rear_Right

# Synthetic speech, mono.
espeak-ng -v en -s 150 -w "$scratch/speech.wav" \
    "The quick brown fox jumps over the lazy dog. Four bits per sample, sixty-five samples per block."
as_corpus_wave "$scratch/speech.wav" "$out/speech_synthetic_m.wav" 1

# Game music, 30 seconds, mono and stereo.
as_corpus_wave "$tumiki/just_over_the_horizon.ogg" "$out/music_m.wav" 1 trim 10 30
as_corpus_wave "$tuxracer/credits1-cp.ogg" "$out/music_s.wav" 2 trim 20 30

# Desktop effects recorded at several rates, stereo.
join_converted "$out/effects_s.wav" "$desktop" .oga 2 \
    bell complete dialog-warning phone-incoming-call camera-shutter service-login \
    alarm-clock-elapsed

# Full scale, stereo: a square wave beside a sweep, digital silence, a square wave again.
"${sox[@]}" -r 44100 -c 1 -n -b 16 "$scratch/square.wav" synth 1 square 1000
"${sox[@]}" -r 44100 -c 1 -n -b 16 "$scratch/sweep.wav" synth 1 sine 20-20000
"${sox[@]}" -M "$scratch/square.wav" "$scratch/sweep.wav" "$scratch/square_sweep.wav"
"${sox[@]}" -r 44100 -c 2 -n -b 16 "$scratch/silence.wav" trim 0 0.5
"${sox[@]}" -r 44100 -c 2 -n -b 16 "$scratch/low_square.wav" synth 0.5 square 100
"${sox[@]}" "$scratch/square_sweep.wav" "$scratch/silence.wav" "$scratch/low_square.wav" \
    "$out/fullscale_s.wav"

# Five minutes of stereo music, for the timings.
join_converted "$scratch/long.wav" "$tuxracer" .ogg 2 \
    credits1-cp freezingpoint spunkyrace-ks start1-jt
"${sox[@]}" "$scratch/long.wav" "$out/long_5min_s.wav" trim 0 300

ls -l "$out"
