/*
 * Runs the library's decompress entry point on a loaded headerless ADPCM sound and hands back the
 * decoded image, trimmed by silence_cut.
 */
#include "convert/decompress.hpp"

#include "convert/memory_check.hpp"
#include "convert/silence_cut.hpp"
#include "ksm_codec/image_layout.hpp"

CodecOutput decompress_sound(const CodecBinding& codec, const SoundInfo& sound) {
    void* handed_image = nullptr;
    std::uint32_t image_bytes = 0;
    const bool decoded = codec.decompress(&sound, &handed_image, &image_bytes) != 0;
    // A refused call may still have handed an image: it is freed with `output` all the same.
    CodecOutput output{Fault::none, CodecImage(handed_image, {codec.release_image})};
    // Unlike compression, no header or size check follows: the image from its first byte is taken
    // as the bytes to write.
    if (!decoded || handed_image == nullptr) {
        return refused(
            memory_short_for(decompression_image_bytes(sound.data_bytes, sound.channel_count))
                ? Fault::out_of_memory
                : Fault::decompression_failed);
    }
    auto* image = static_cast<std::uint8_t*>(handed_image);
    output.bytes = image;
    // silence_cut gives how many of the image's bytes are kept; the image itself stays owned by
    // output until the caller drops it.
    output.byte_count = silence_cut(image, image_bytes);
    return output;
}
