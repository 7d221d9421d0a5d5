#pragma once

#include <cstddef>
#include <cstdint>

// Decoded files end in silent padding. When the samples of a canonical 44-byte-header PCM wave
// image end in a run of at least 4096 zero bytes, cuts the image there (at the run's start,
// rounded up to a whole frame), keeping 8 bytes of the silence, and rewrites the RIFF and data
// sizes to match. Silence anywhere else is sound and stays. The image's extent is its RIFF size
// plus 8, never more than `image_bytes`. Returns the number of bytes to write.
std::size_t silence_cut(std::uint8_t* image, std::size_t image_bytes);
