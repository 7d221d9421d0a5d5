// Any record and any bytes through AIL_compress_ADPCM, one allocation failing now and then; a
// compression image must then decode to whole blocks of 65 frames through AIL_decompress_ADPCM.
#include "failing_allocation.hpp"
#include "fuzz_record.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

namespace {

void check_decodes_to_whole_blocks(const SoundInfo& pcm_info, const std::uint8_t* image) {
    SoundInfo info = pcm_info;
    info.format_tag = wave_format_ima_adpcm;
    info.bits_per_sample = 4;
    info.data = image + compression_header_bytes;
    info.data_bytes = read_u32_le(image + compression_data_size_offset);
    const std::uint64_t block_bytes = adpcm_block_bytes_per_channel * info.channel_count;
    void* decoded = nullptr;
    std::uint32_t decoded_bytes = 0;
    const std::int32_t result = AIL_decompress_ADPCM(&info, &decoded, &decoded_bytes);
    check_image(result, decoded, decoded_bytes, decompression_header_bytes);
    if (result == 0 || info.data_bytes % block_bytes != 0 ||
        decoded_bytes !=
            decompression_header_bytes + info.data_bytes / block_bytes * adpcm_frames_per_block *
                                             decompression_bytes_per_sample * info.channel_count) {
        __builtin_trap();
    }
    AIL_mem_free_lock(decoded);
}

// One block's search takes about half a millisecond under the sanitizers; inputs of a few blocks
// reach every layout and keep the fuzzer at many runs a second, where long ones would only repeat
// the same paths more slowly.
constexpr std::size_t largest_input_bytes = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size > largest_input_bytes) {
        return 0;
    }
    const FuzzRecord record = draw_fuzz_record(input, size);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    std::int32_t result = 0;
    {
        const FailingAllocation failing(record.failing_allocation);
        result = AIL_compress_ADPCM(&record.info, &image, &image_bytes);
    }
    check_image(result, image, image_bytes, compression_header_bytes);
    if (result != 0) {
        check_decodes_to_whole_blocks(record.info, static_cast<const std::uint8_t*>(image));
    }
    AIL_mem_free_lock(image);
    return 0;
}
