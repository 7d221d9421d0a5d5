#pragma once

#include "convert/wave_header_parser.hpp"
#include "fault.hpp"
#include "ksm_codec/entry_points.hpp"

#include <cstdint>

// Headerless IMA ADPCM files carry nothing but blocks of 36 bytes per channel; the channel
// count comes from the name `input_name` (".adp" and ".wad" are mono, anything else stereo) and
// the rate is always 44100. Fills every SoundInfo field but `data` for a file of `length` bytes.
// Faults: too_large, when the file or its decoded wave would be too large for the codec's 32-bit
// sizes; corrupted_or_empty, when it is too short for one sample per channel (an empty file is
// left to its read, which fails).
Fault describe_raw_adpcm(const char* input_name, std::uint64_t length, SoundInfo& sound);

// Reads the first bytes of `source` and returns the fault that refuses a known container
// (container_signature.hpp), or Fault::none: anything else may be headerless ADPCM.
Fault refuse_known_container(const ByteSource& source);
