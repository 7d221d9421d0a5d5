#include "convert/compress.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "codec/little_endian.hpp"
#include "convert/memory_check.hpp"
#include "convert/run_io.hpp"

namespace {

// The codec's compression image is an IMA ADPCM WAVE file whose format and fact chunks put the
// data chunk's size here and its bytes right after.
constexpr std::uint32_t kImageDataSizeOffset = 56;
constexpr std::uint32_t kImageDataOffset = 60;
constexpr std::uint32_t kBlockBytesPerChannel = 36;
constexpr std::uint64_t kFramesPerBlock = 65;

// The image the codec makes of the sound: its header and whole blocks of 65 frames.
std::uint64_t compression_image_bytes(const SoundInfo& sound) {
    const std::uint64_t frame_bytes =
        std::uint64_t{sound.channel_count} * (sound.bits_per_sample / 8);
    const std::uint64_t frames = frame_bytes == 0 ? 0 : sound.data_bytes / frame_bytes;
    return kImageDataOffset + (frames + kFramesPerBlock - 1) / kFramesPerBlock *
                                  kBlockBytesPerChannel * sound.channel_count;
}

} // namespace

void compress_file(RunState& run) {
    SoundInfo& sound = run.sound;
    load_sound_data(run);
    sound.block_bytes = kBlockBytesPerChannel * sound.channel_count;
    sound.sample_count = sound.data_bytes / sound.channel_count / 2;

    std::printf(text::kCompressing, run.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count);

    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    if (run.codec.compress(&sound, &image, &image_bytes) == 0 || image == nullptr ||
        image_bytes < kImageDataOffset) {
        if (memory_short_for(compression_image_bytes(sound))) {
            fatal_error(text::kOutOfMemory, run.input_name.text);
        }
        fatal_error(text::kCompressionFailed);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    const std::uint32_t encoded_bytes = read_u32_le(bytes + kImageDataSizeOffset);
    if (encoded_bytes == 0 || encoded_bytes > image_bytes - kImageDataOffset) {
        fatal_error(text::kCompressionFailed);
    }
    store_output(run, bytes + kImageDataOffset, encoded_bytes);
    std::printf(text::kCompressed, run.output_name.text);
    run.codec.release_image(image);
}
