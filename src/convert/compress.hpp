// Compression over memory: the samples a wave header describes, coded by the codec library into
// headerless IMA ADPCM blocks.
#pragma once

#include "binding/codec_binding.hpp"
#include "convert/codec_output.hpp"
#include "ksm_codec/entry_points.hpp"

// Codes the samples `sound` describes (as plan_compression fills it), its data loaded. The bytes
// to write are the ADPCM blocks alone, with no header. Faults: out_of_memory, compression_failed.
CodecOutput compress_sound(const CodecBinding& codec, const SoundInfo& sound);
