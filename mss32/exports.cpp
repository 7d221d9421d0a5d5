// The library's entry points: they check the caller's record, build the image and hand it over.
// Any record and any bytes give either an image or 0, never a crash.
#include "ksm_codec/entry_points.hpp"
#include "ksm_codec/image_layout.hpp"
#include "mss32/ima_adpcm.hpp"
#include "mss32/pcm.hpp"
#include "mss32/wave_image.hpp"

#include <cstdlib>
#include <limits>
#include <thread>

namespace {

constexpr std::uint32_t largest_block_align = std::numeric_limits<std::uint16_t>::max();

// The outputs are cleared first so that every failure leaves *image null.
bool clear_outputs(void** image, std::uint32_t* image_bytes) {
    if (image == nullptr || image_bytes == nullptr) {
        return false;
    }
    *image = nullptr;
    *image_bytes = 0;
    return true;
}

// What both directions need of the record: data to read, and a channel count whose ADPCM block
// still fits the 16-bit block-align field.
bool record_usable(const SoundInfo* info) {
    return info != nullptr && (info->data != nullptr || info->data_bytes == 0) &&
           info->channel_count != 0 &&
           info->channel_count <= largest_block_align / adpcm_block_bytes_per_channel;
}

// The library uses every core the system reports; the images do not depend on how many.
std::size_t core_count() {
    return std::thread::hardware_concurrency();
}

std::int32_t hand_over(const WaveImage& image, void** out, std::uint32_t* out_bytes) {
    if (image.data == nullptr) {
        return 0;
    }
    *out = image.data;
    *out_bytes = static_cast<std::uint32_t>(image.size);
    return 1;
}

} // namespace

extern "C" {

// Only whole-byte widths are taken: a 12- or 20-bit sample sits in a wider container whose width
// the record does not give.
KSM_CODEC_EXPORT std::int32_t KSM_CODEC_CALL AIL_compress_ADPCM(const SoundInfo* info, void** image,
                                                                std::uint32_t* image_bytes) {
    if (!clear_outputs(image, image_bytes) || !record_usable(info)) {
        return 0;
    }
    const std::uint32_t bits = info->bits_per_sample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return 0;
    }
    PcmView pcm;
    pcm.data = static_cast<const std::uint8_t*>(info->data);
    pcm.channel_count = info->channel_count;
    pcm.bytes_per_sample = bits / 8;
    pcm.frame_count = info->data_bytes / (pcm.channel_count * pcm.bytes_per_sample);
    // ADPCM is smaller than every input width, so no 32-bit length reaches the RIFF limit; the
    // check stands so that the image length always fits the RIFF size field.
    if (pcm.frame_count == 0 ||
        compression_image_bytes(pcm.frame_count, pcm.channel_count) > riff_file_bytes_max) {
        return 0;
    }
    return hand_over(build_compression_image(pcm, info->sample_rate, core_count()), image,
                     image_bytes);
}

// No data gives a valid image with an empty data chunk: an empty sound is still a sound.
KSM_CODEC_EXPORT std::int32_t KSM_CODEC_CALL AIL_decompress_ADPCM(const SoundInfo* info,
                                                                  void** image,
                                                                  std::uint32_t* image_bytes) {
    if (!clear_outputs(image, image_bytes) || !record_usable(info) ||
        decompression_image_bytes(info->data_bytes, info->channel_count) > riff_file_bytes_max) {
        return 0;
    }
    return hand_over(build_decompression_image(static_cast<const std::uint8_t*>(info->data),
                                               info->data_bytes, info->channel_count,
                                               info->sample_rate, core_count()),
                     image, image_bytes);
}

KSM_CODEC_EXPORT void KSM_CODEC_CALL AIL_mem_free_lock(void* image) {
    std::free(image);
}
}
