// Compression over memory: the samples a wave header describes, coded by the codec library into
// headerless IMA ADPCM blocks.
#pragma once

#include "binding/codec_binding.hpp"
#include "convert/codec_output.hpp"
#include "convert/wave_header_parser.hpp"
#include "ksm_codec/entry_points.hpp"

// Fills format_tag, sample_rate, bits_per_sample, channel_count and data_bytes of `sound` from a
// header without a fault.
void describe_pcm_sound(const WaveHeader& header, SoundInfo& sound);

// Codes the samples `sound` describes, its data loaded; completes the fields the codec reads.
// The bytes to write are the ADPCM blocks alone, with no header. Faults: out_of_memory,
// compression_failed.
CodecOutput compress_sound(const CodecBinding& codec, SoundInfo& sound);
