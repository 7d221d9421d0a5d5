// Any record and any bytes through AIL_decompress_ADPCM, one allocation failing now and then: an
// image or 0, never a crash or a read outside the data.
#include "failing_allocation.hpp"
#include "fuzz_record.hpp"
#include "ksm_codec/image_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const FuzzRecord record = draw_fuzz_record(input, size);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    std::int32_t result = 0;
    {
        const FailingAllocation failing(record.failing_allocation);
        result = AIL_decompress_ADPCM(&record.info, &image, &image_bytes);
    }
    check_image(result, image, image_bytes, decompression_header_bytes);
    AIL_mem_free_lock(image);
    return 0;
}
