// Everything one run holds. Each piece is acquired once and released only by the exit clean-up.
#pragma once

#include "binding/codec_binding.hpp"
#include "convert/naming.hpp"
#include "convert/safe_output.hpp"
#include "ksm_codec/entry_points.hpp"

#include <cstdio>

struct RunState {
    NameBuffer input_name;
    NameBuffer output_name;
    std::FILE* input = nullptr;
    SafeOutput output;
    SoundInfo sound{}; // its data block comes from allocate_whole_sound and is owned by the run
    CodecBinding codec;
};
