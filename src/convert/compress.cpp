#include "convert/compress.hpp"

#include "convert/memory_check.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

CodecOutput compress_sound(const CodecBinding& codec, const SoundInfo& sound) {
    CodecOutput output;
    std::uint32_t image_bytes = 0;
    if (codec.compress(&sound, &output.image, &image_bytes) == 0 || output.image == nullptr ||
        image_bytes < compression_header_bytes) {
        const std::uint32_t frame_bytes = sound.channel_count * (sound.bits_per_sample / 8);
        const std::uint64_t frames = frame_bytes == 0 ? 0 : sound.data_bytes / frame_bytes;
        return refused(codec, output,
                       memory_short_for(compression_image_bytes(frames, sound.channel_count))
                           ? Fault::out_of_memory
                           : Fault::compression_failed);
    }
    const auto* image = static_cast<const std::uint8_t*>(output.image);
    const std::uint32_t encoded_bytes = read_u32_le(image + compression_data_size_offset);
    if (encoded_bytes == 0 || encoded_bytes > image_bytes - compression_header_bytes) {
        return refused(codec, output, Fault::compression_failed);
    }
    output.bytes = image + compression_header_bytes;
    output.byte_count = encoded_bytes;
    return output;
}
