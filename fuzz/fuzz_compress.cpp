// Any record and any bytes through AIL_compress_ADPCM; a compression image must then decode to
// whole blocks of 65 frames through AIL_decompress_ADPCM.
#include "fuzz_record.hpp"

namespace {

std::uint32_t read_u32_le(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16)) |
           (static_cast<std::uint32_t>(at[3]) << 24);
}

void check_decodes_to_whole_blocks(const SoundInfo& pcm_info, const std::uint8_t* image) {
    constexpr std::size_t data_size_offset = 56;
    constexpr std::size_t data_offset = 60;
    SoundInfo info = pcm_info;
    info.format_tag = 0x11;
    info.bits_per_sample = 4;
    info.data = image + data_offset;
    info.data_bytes = read_u32_le(image + data_size_offset);
    const std::uint64_t block_bytes = 36 * std::uint64_t{info.channel_count};
    void* decoded = nullptr;
    std::uint32_t decoded_bytes = 0;
    const std::int32_t result = AIL_decompress_ADPCM(&info, &decoded, &decoded_bytes);
    check_image(result, decoded, decoded_bytes, 44);
    if (result == 0 || info.data_bytes % block_bytes != 0 ||
        decoded_bytes != 44 + info.data_bytes / block_bytes * 65 * 2 * info.channel_count) {
        __builtin_trap();
    }
    AIL_mem_free_lock(decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const FuzzRecord record = draw_fuzz_record(input, size);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    const std::int32_t result = AIL_compress_ADPCM(&record.info, &image, &image_bytes);
    check_image(result, image, image_bytes, 60);
    if (result != 0) {
        check_decodes_to_whole_blocks(record.info, static_cast<const std::uint8_t*>(image));
    }
    AIL_mem_free_lock(image);
    return 0;
}
