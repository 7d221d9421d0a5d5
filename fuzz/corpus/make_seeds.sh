#!/bin/sh
# Writes the seed inputs of the fuzz corpora, as committed: wave files as sox, ffmpeg and
# libsndfile write them, decoded images that end in silence, and codec records around real
# blocks. Inputs that once failed sit beside the seeds, named regression-*, and are kept.
# Usage: fuzz/corpus/make_seeds.sh KSM   (a built ksm beside its mss32.dll)
# Needs sox, ffmpeg and sndfile-convert; the files differ a little with their versions.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 KSM" >&2
    exit 2
fi
ksm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
corpus=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
tone() { # RATE CHANNELS BITS SECONDS FILE [sox options]
    rate=$1 channels=$2 bits=$3 seconds=$4 file=$5
    shift 5
    sox -D -r "$rate" -n -c "$channels" -b "$bits" "$@" "$file" synth "$seconds" sine 440 sine 660
}
ffmpeg_tone() { # SECONDS CHANNELS FILE [ffmpeg output options]
    seconds=$1 channels=$2 file=$3
    shift 3
    ffmpeg -nostdin -v error -f lavfi -i "sine=f=440:r=8000" -t "$seconds" -ac "$channels" "$@" \
        -y "$file"
}

header=$corpus/fuzz_wave_header
mkdir -p "$header"
tone 8000 1 16 0.005 "$header/sox_pcm16_mono.wav"
tone 8000 1 8 0.005 "$header/sox_pcm8_mono.wav"
tone 8000 2 24 0.005 "$header/sox_pcm24_stereo_extensible.wav"
tone 8000 3 16 0.005 "$header/sox_pcm16_3ch_extensible.wav"
tone 8000 1 4 0.02 "$header/sox_ima_adpcm_fact.wav" -e ima-adpcm
ffmpeg_tone 0.005 1 "$header/ffmpeg_pcm16_list.wav" -c:a pcm_s16le
ffmpeg_tone 0.005 1 "$header/ffmpeg_pcm16_bext.wav" -c:a pcm_s16le -write_bext 1 \
    -metadata description=take
ffmpeg_tone 0.005 2 "$header/ffmpeg_pcm32_extensible.wav" -c:a pcm_s32le
ffmpeg_tone 0.005 1 "$header/ffmpeg_rf64_junk_first.wav" -c:a pcm_s16le -rf64 auto
ffmpeg_tone 0.005 1 "$header/ffmpeg_float_fact.wav" -c:a pcm_f32le
tone 8000 2 16 0.005 plain.wav
sndfile-convert -pcm16 plain.wav "$header/libsndfile_pcm16.wav"
sndfile-convert -pcm24 plain.wav "$header/libsndfile_pcm24.wav"
sndfile-convert -float32 plain.wav "$header/libsndfile_float_peak_fact.wav"
# What the tool itself writes when it decodes.
tone 8000 1 16 0.02 short.wav
"$ksm" -c short.wav </dev/null >/dev/null
"$ksm" -d short.adp </dev/null >/dev/null
cp short.wav "$header/ksm_decoded.wav"

# Decoded images as the library hands them to the silence cut: the canonical 44-byte header of
# 16-bit PCM, sound, then more than 4096 zero bytes.
cut=$corpus/fuzz_silence_cut
mkdir -p "$cut"
sox -D -r 8000 -n -c 1 -b 16 "$cut/mono_sound_then_silence.wav" synth 0.05 sine 440 pad 0 0.3
sox -D -r 8000 -n -c 2 -b 16 "$cut/stereo_sound_then_silence.wav" synth 0.025 sine 440 pad 0 0.14

# Codec records (fuzz_record.hpp): the allocation to fail, channels, width, format tag, 24-bit
# sample rate, the data length's choice, then the data.
record() { # FILE ALLOCATION CHANNELS WIDTH TAG DATA
    printf "\\$(printf %o "$2")\\$(printf %o "$3")\\$(printf %o "$4")\\$(printf %o "$5")" >"$1"
    printf '\100\037\000\200' >>"$1" # 8000 frames a second; all the rest is data
    cat "$6" >>"$1"
}
raw() { # CHANNELS BITS FRAMES FILE
    sox -D -r 8000 -n -c "$1" -b "$2" -e signed -t raw "$4" synth "${3}s" sine 440 sine 660
}
compress=$corpus/fuzz_compress
mkdir -p "$compress"
raw 1 16 130 pcm16_mono.raw
raw 2 8 150 pcm8_stereo.raw
raw 2 24 66 pcm24_stereo.raw
raw 1 32 70 pcm32_mono.raw
# Channel choice n gives n + 1 channels; width choice 0, 1, 2, 3 gives 8, 16, 24, 32 bits, 5
# gives the 4 bits of IMA ADPCM.
record "$compress/pcm16_mono" 128 0 1 1 pcm16_mono.raw
record "$compress/pcm8_stereo" 128 1 0 1 pcm8_stereo.raw
record "$compress/pcm24_stereo" 128 1 2 1 pcm24_stereo.raw
record "$compress/pcm32_mono" 128 0 3 1 pcm32_mono.raw
record "$compress/pcm16_mono_first_allocation_fails" 0 0 1 1 pcm16_mono.raw
record "$compress/pcm16_mono_third_allocation_fails" 2 0 1 1 pcm16_mono.raw

decompress=$corpus/fuzz_decompress
mkdir -p "$decompress"
tone 8000 1 16 0.02 mono.wav
tone 8000 2 16 0.02 stereo.wav
"$ksm" -c mono.wav </dev/null >/dev/null
"$ksm" -c stereo.wav </dev/null >/dev/null
head -c 72 mono.adp >mono_blocks
head -c 100 stereo.adx >stereo_blocks_and_a_part
record "$decompress/mono_two_blocks" 128 0 5 17 mono_blocks
record "$decompress/stereo_blocks_and_a_part" 128 1 5 17 stereo_blocks_and_a_part
record "$decompress/mono_first_allocation_fails" 0 0 5 17 mono_blocks
