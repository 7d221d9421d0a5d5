// The recipe of both conversions up to the codec call, for every front end: from the name the
// user gave and the input's bytes to the output's name, the description of the sound for the
// codec and where its bytes begin. A plan creates and prints nothing; its checks run in a fixed
// order (the names, the input's opening, its content) and the first that fails ends it.
#pragma once

#include "convert/naming.hpp"
#include "convert/wave_header_parser.hpp"
#include "fault.hpp"
#include "ksm_codec/entry_points.hpp"

#include <cstdint>

// Opens the input a plan reads, once its names have passed: a front end that opens files does
// so only for names it can use. `open` returns a source without read_at when the input cannot
// be read.
struct InputOpener {
    ByteSource (*open)(void* context, const char* name) = nullptr;
    void* context = nullptr;
};

struct ConversionPlan {
    Fault fault = Fault::none; // it concerns the input, under the name the user gave
    NameBuffer input_name;
    NameBuffer output_name; // complete once the input's content has passed
    ByteSource input;       // as the opener gave it
    SoundInfo sound{};      // every field but `data`, which the front end points at the bytes
    std::uint64_t samples_offset = 0; // where those bytes begin in the input
};

// `ksm -c`: the input must be integer PCM RIFF WAVE; the output is named .adp for one channel
// and .adx otherwise, and the codec is given the wave's samples. Faults: name_too_long,
// cannot_read, and the wave header's (wave_header_parser.hpp).
ConversionPlan plan_compression(const char* sound_file, InputOpener opener);

// `ksm -d`: the input is taken as headerless IMA ADPCM, unless it begins with a known
// container's signature, and is given to the codec whole; the output is named .wav. Faults:
// name_too_long, cannot_read, a container's refusal (container_signature.hpp), and the headerless
// description's (raw_adpcm.hpp).
ConversionPlan plan_decompression(const char* sound_file, InputOpener opener);
