/*
 * Runs the library's compress entry point on a loaded sound and points the result at the ADPCM
 * blocks that follow the header inside the image it returns.
 */
#include "convert/compress.hpp"

#include "convert/memory_check.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

CodecOutput compress_sound(const CodecBinding& codec, const SoundInfo& sound) {
    void* handed_image = nullptr;
    std::uint32_t image_bytes = 0;
    const bool coded = codec.compress(&sound, &handed_image, &image_bytes) != 0;
    // A refused call may still have handed an image: it is freed with `output` all the same.
    CodecOutput output{Fault::none, CodecImage(handed_image, {codec.release_image})};
    if (!coded || handed_image == nullptr || image_bytes < compression_header_bytes) {
        // Bytes per frame: 2 channels of 16 bits give 4, so 40000 data bytes are 10000 frames; a
        // zero frame size gives zero frames instead of a division by zero.
        const std::uint32_t frame_bytes = sound.channel_count * (sound.bits_per_sample / 8);
        const std::uint64_t frames = frame_bytes == 0 ? 0 : sound.data_bytes / frame_bytes;
        // A failed call is reported as out_of_memory only when memory_short_for says the image
        // that many frames need cannot be had, and as compression_failed otherwise.
        return refused(memory_short_for(compression_image_bytes(frames, sound.channel_count))
                           ? Fault::out_of_memory
                           : Fault::compression_failed);
    }
    const auto* image = static_cast<const std::uint8_t*>(handed_image);
    // The header records, little-endian, how many encoded bytes follow it.
    const std::uint32_t encoded_bytes = read_u32_le(image + compression_data_size_offset);
    // The count must be nonzero and fit in what the image holds after its header; the earlier size
    // check keeps this subtraction from wrapping.
    if (encoded_bytes == 0 || encoded_bytes > image_bytes - compression_header_bytes) {
        return refused(Fault::compression_failed);
    }
    output.bytes = image + compression_header_bytes;
    output.byte_count = encoded_bytes;
    return output;
}
