#include "convert/decompress.hpp"

#include "convert/memory_check.hpp"
#include "convert/silence_cut.hpp"
#include "ksm_codec/image_layout.hpp"

CodecOutput decompress_sound(const CodecBinding& codec, const SoundInfo& sound) {
    CodecOutput output;
    std::uint32_t image_bytes = 0;
    if (codec.decompress(&sound, &output.image, &image_bytes) == 0 || output.image == nullptr) {
        return refused(
            codec, output,
            memory_short_for(decompression_image_bytes(sound.data_bytes, sound.channel_count))
                ? Fault::out_of_memory
                : Fault::decompression_failed);
    }
    auto* image = static_cast<std::uint8_t*>(output.image);
    output.bytes = image;
    output.byte_count = silence_cut(image, image_bytes);
    return output;
}
