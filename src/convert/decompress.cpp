#include "convert/decompress.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "convert/memory_check.hpp"
#include "convert/silence_cut.hpp"
#include "convert/sound_transfer.hpp"
#include "ksm_codec/image_layout.hpp"

void decompress_file(RunState& run) {
    SoundInfo& sound = run.sound;
    load_sound_data(run);

    std::printf(text::kDecompressing, run.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count, sound.block_bytes);

    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    if (run.codec.decompress(&sound, &image, &image_bytes) == 0 || image == nullptr) {
        if (memory_short_for(decompression_image_bytes(sound.data_bytes, sound.channel_count))) {
            fatal_error(text::kOutOfMemory, run.input_name.text);
        }
        fatal_error(text::kDecompressionFailed);
    }
    const std::size_t kept = silence_cut(static_cast<std::uint8_t*>(image), image_bytes);
    store_output(run, image, kept);
    std::printf(text::kDecompressed, run.output_name.text);
    run.codec.release_image(image);
}
