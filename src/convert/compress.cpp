#include "convert/compress.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "convert/memory_check.hpp"
#include "convert/sound_transfer.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

void compress_file(RunState& run) {
    SoundInfo& sound = run.sound;
    load_sound_data(run);
    sound.block_bytes =
        static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * sound.channel_count);
    sound.sample_count = sound.data_bytes / sound.channel_count / 2;

    std::printf(text::kCompressing, run.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count);

    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    if (run.codec.compress(&sound, &image, &image_bytes) == 0 || image == nullptr ||
        image_bytes < compression_header_bytes) {
        const std::uint32_t frame_bytes = sound.channel_count * (sound.bits_per_sample / 8);
        const std::uint64_t frames = frame_bytes == 0 ? 0 : sound.data_bytes / frame_bytes;
        if (memory_short_for(compression_image_bytes(frames, sound.channel_count))) {
            fatal_error(text::kOutOfMemory, run.input_name.text);
        }
        fatal_error(text::kCompressionFailed);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    const std::uint32_t encoded_bytes = read_u32_le(bytes + compression_data_size_offset);
    if (encoded_bytes == 0 || encoded_bytes > image_bytes - compression_header_bytes) {
        fatal_error(text::kCompressionFailed);
    }
    store_output(run, bytes + compression_header_bytes, encoded_bytes);
    std::printf(text::kCompressed, run.output_name.text);
    run.codec.release_image(image);
}
