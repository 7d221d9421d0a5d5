// Any record and any bytes through AIL_decompress_ADPCM: an image or 0, never a crash or a read
// outside the data.
#include "fuzz_record.hpp"
#include "ksm_codec/image_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const FuzzRecord record = draw_fuzz_record(input, size);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    const std::int32_t result = AIL_decompress_ADPCM(&record.info, &image, &image_bytes);
    check_image(result, image, image_bytes, decompression_header_bytes);
    AIL_mem_free_lock(image);
    return 0;
}
