// A codec library whose conversions always fail.
#include "ksm_codec/entry_points.hpp"

// Sets the image to null and returns 0 without writing the size output; decompression below does
// the same.
std::int32_t KSM_CODEC_CALL AIL_compress_ADPCM(const SoundInfo*, void** image, std::uint32_t*) {
    *image = nullptr;
    return 0;
}

std::int32_t KSM_CODEC_CALL AIL_decompress_ADPCM(const SoundInfo*, void** image, std::uint32_t*) {
    *image = nullptr;
    return 0;
}

// Nothing is ever allocated, so releasing has nothing to do.
void KSM_CODEC_CALL AIL_mem_free_lock(void*) {}
