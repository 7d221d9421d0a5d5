// A codec library that lacks its release entry point.
#include "ksm_codec/entry_points.hpp"

extern "C" {
KSM_CODEC_EXPORT std::int32_t KSM_CODEC_CALL AIL_compress_ADPCM(const SoundInfo*, void**,
                                                                std::uint32_t*) {
    return 0;
}
KSM_CODEC_EXPORT std::int32_t KSM_CODEC_CALL AIL_decompress_ADPCM(const SoundInfo*, void**,
                                                                  std::uint32_t*) {
    return 0;
}
}
