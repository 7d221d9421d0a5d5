// Everything one run of the tool holds. Each piece is acquired once and released only by the
// exit clean-up.
#pragma once

#include "binding/codec_binding.hpp"
#include "convert/conversion_plan.hpp"
#include "convert/safe_output.hpp"

#include <cstdio>

struct RunState {
    ConversionPlan plan; // its sound's data block comes from allocate_whole_sound
    std::FILE* input = nullptr;
    SafeOutput output;
    CodecBinding codec;
};
