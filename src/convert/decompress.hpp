// Decompression over memory: headerless IMA ADPCM blocks decoded by the codec library into a PCM
// wave image, its trailing silence cut.
#pragma once

#include "binding/codec_binding.hpp"
#include "convert/codec_output.hpp"
#include "ksm_codec/entry_points.hpp"

// Decodes the blocks `sound` describes, its data loaded. The bytes to write are the whole wave
// image up to the silence cut. Faults: out_of_memory, decompression_failed.
CodecOutput decompress_sound(const CodecBinding& codec, const SoundInfo& sound);
