// The page's WebAssembly module: one file at a time, converted in memory the way `ksm -c` and
// `ksm -d` convert it, with the codec library's entry points linked in rather than loaded. A
// failure is a message for the page, never the end of the module.
#include "cli/messages.hpp"
#include "codec/codec_binding.hpp"
#include "convert/memory_check.hpp"
#include "convert/naming.hpp"
#include "convert/silence_cut.hpp"
#include "convert/wave_header_reader.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"
#include "ksm_codec/sound_info.hpp"

#include <emscripten/emscripten.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What the page reads after a conversion, as consecutive 32-bit fields (page_module.js knows
// this order). Pointers stay valid until the next conversion.
struct PageResult {
    std::uint32_t failed;         // 1 when `message` holds the refusal
    const char* message;          // the tool's text without "\n"
    const char* output_name;      // the name the tool would write
    const std::uint8_t* output;   // the bytes the tool would write
    std::uint32_t output_bytes;
    std::uint32_t format_tag;     // of the input, as the tool prints it
    std::uint32_t sample_rate;
    std::uint32_t channel_count;
    std::uint32_t bits_per_sample;
    std::uint32_t block_bytes;    // ADPCM block size of the headerless side
    const std::uint8_t* listening; // a 16-bit PCM wave of what the ADPCM data decodes to
    std::uint32_t listening_bytes;
    std::uint32_t samples_offset; // where a wave input's samples begin, and their length
    std::uint32_t data_bytes;
};

PageResult result;
NameBuffer input_name;
NameBuffer output_name;
char message[NameBuffer::kMaxBytes * 4 + 128];
void* images[2]; // the codec's images behind `output` and `listening`

const CodecBinding& linked_codec() {
    static const CodecBinding codec{nullptr, AIL_compress_ADPCM, AIL_decompress_ADPCM,
                                    AIL_mem_free_lock};
    return codec;
}

void release_images() {
    for (void*& image : images) {
        linked_codec().release_image(image);
        image = nullptr;
    }
}

// `format` is one of the tool's failure texts.
__attribute__((format(printf, 1, 2))) void refuse(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    message[std::strcspn(message, "\n")] = '\0';
    result.failed = 1;
    result.message = message;
}

void refuse_wave(WaveFault fault) {
    switch (fault) {
    case WaveFault::corrupted_or_empty:
        return refuse(text::kCorruptedOrEmpty, input_name.text);
    case WaveFault::invalid_wave:
        return refuse(text::kInvalidWave, input_name.text);
    case WaveFault::already_compressed:
        return refuse(text::kAlreadyCompressed, input_name.text);
    case WaveFault::too_large:
        return refuse(text::kTooLarge, input_name.text);
    case WaveFault::none:
        return;
    }
}

bool names_mono_file(const char* name) {
    const char* extension = find_extension(name);
    return extension != nullptr && (equal_ignoring_ascii_case(extension, ".adp") ||
                                    equal_ignoring_ascii_case(extension, ".wad"));
}

// Decodes headerless blocks into images[slot]; false when the codec refuses them.
bool decode_blocks(const SoundInfo& sound, int slot, std::uint32_t& image_bytes) {
    if (linked_codec().decompress(&sound, &images[slot], &image_bytes) == 0 ||
        images[slot] == nullptr) {
        if (memory_short_for(decompression_image_bytes(sound.data_bytes, sound.channel_count))) {
            refuse(text::kOutOfMemory, input_name.text);
        } else {
            refuse(text::kDecompressionFailed);
        }
        return false;
    }
    return true;
}

SoundInfo adpcm_sound(const std::uint8_t* bytes, std::uint32_t byte_count,
                      std::uint32_t channel_count) {
    SoundInfo sound{};
    sound.format_tag = 17;
    sound.data = bytes;
    sound.data_bytes = byte_count;
    sound.sample_rate = 44100;
    sound.bits_per_sample = 4;
    sound.channel_count = channel_count;
    sound.sample_count = byte_count * channel_count * 2;
    sound.block_bytes = static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * channel_count);
    return sound;
}

void compress(const std::uint8_t* bytes, std::uint32_t byte_count) {
    NameBuffer trial;
    if (!derive_output_name(trial, input_name, ".adp") ||
        !derive_output_name(trial, input_name, ".adx")) {
        refuse(text::kNameTooLong, input_name.text);
        return;
    }
    MemoryBytes memory{bytes, byte_count};
    const WaveHeader header = parse_wave_header(memory_source(memory));
    if (header.fault != WaveFault::none) {
        refuse_wave(header.fault);
        return;
    }
    derive_output_name(output_name, input_name, header.channels == 1 ? ".adp" : ".adx");
    SoundInfo sound{};
    sound.format_tag = header.format_tag;
    sound.data = bytes + header.samples_offset;
    sound.data_bytes = header.data_bytes;
    sound.sample_rate = header.sample_rate;
    sound.bits_per_sample = header.bits_per_sample;
    sound.channel_count = header.channels;
    sound.block_bytes =
        static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * sound.channel_count);
    sound.sample_count = sound.data_bytes / sound.channel_count / 2;
    result.format_tag = sound.format_tag;
    result.sample_rate = sound.sample_rate;
    result.channel_count = sound.channel_count;
    result.bits_per_sample = sound.bits_per_sample;
    result.block_bytes = sound.block_bytes;
    result.samples_offset = static_cast<std::uint32_t>(header.samples_offset);
    result.data_bytes = header.data_bytes;

    std::uint32_t image_bytes = 0;
    if (linked_codec().compress(&sound, &images[0], &image_bytes) == 0 || images[0] == nullptr ||
        image_bytes < compression_header_bytes) {
        const std::uint32_t frame_bytes = sound.channel_count * (sound.bits_per_sample / 8);
        const std::uint64_t frames = frame_bytes == 0 ? 0 : sound.data_bytes / frame_bytes;
        if (memory_short_for(compression_image_bytes(frames, sound.channel_count))) {
            refuse(text::kOutOfMemory, input_name.text);
        } else {
            refuse(text::kCompressionFailed);
        }
        return;
    }
    const auto* image = static_cast<const std::uint8_t*>(images[0]);
    const std::uint32_t encoded_bytes = read_u32_le(image + compression_data_size_offset);
    if (encoded_bytes == 0 || encoded_bytes > image_bytes - compression_header_bytes) {
        refuse(text::kCompressionFailed);
        return;
    }
    result.output = image + compression_header_bytes;
    result.output_bytes = encoded_bytes;

    std::uint32_t decoded_bytes = 0;
    if (!decode_blocks(adpcm_sound(result.output, encoded_bytes, sound.channel_count), 1,
                       decoded_bytes)) {
        return;
    }
    result.listening = static_cast<const std::uint8_t*>(images[1]);
    result.listening_bytes = decoded_bytes;
}

void decompress(const std::uint8_t* bytes, std::uint32_t byte_count) {
    if (!derive_output_name(output_name, input_name, ".wav")) {
        refuse(text::kNameTooLong, input_name.text);
        return;
    }
    const std::uint32_t channel_count = names_mono_file(input_name.text) ? 1 : 2;
    const SoundInfo sound = adpcm_sound(bytes, byte_count, channel_count);
    result.format_tag = sound.format_tag;
    result.sample_rate = sound.sample_rate;
    result.channel_count = sound.channel_count;
    result.bits_per_sample = sound.bits_per_sample;
    result.block_bytes = sound.block_bytes;
    if (decompression_image_bytes(byte_count, channel_count) > riff_file_bytes_max) {
        refuse(text::kTooLarge, input_name.text);
        return;
    }
    if (byte_count != 0 && adpcm_decoded_frame_count(byte_count, channel_count) == 0) {
        refuse(text::kCorruptedOrEmpty, input_name.text);
        return;
    }
    if (byte_count == 0) {
        refuse(text::kReadFailed, input_name.text);
        return;
    }
    std::uint32_t image_bytes = 0;
    if (!decode_blocks(sound, 0, image_bytes)) {
        return;
    }
    auto* image = static_cast<std::uint8_t*>(images[0]);
    result.output = image;
    result.output_bytes = static_cast<std::uint32_t>(silence_cut(image, image_bytes));
    result.listening = result.output;
    result.listening_bytes = result.output_bytes;
}

} // namespace

extern "C" {

// Converts `byte_count` bytes of the file `name` (UTF-8, no folders): compresses when `mode` is
// 'c', decompresses when it is 'd'. The bytes are the caller's and are not kept.
EMSCRIPTEN_KEEPALIVE const PageResult* ksm_convert(int mode, const char* name,
                                                   const std::uint8_t* bytes,
                                                   std::uint32_t byte_count) {
    release_images();
    result = {};
    result.message = "";
    result.output_name = output_name.text;
    output_name = {};
    if (!set_name(input_name, name)) {
        input_name = {};
        refuse(text::kNameTooLong, name);
        return &result;
    }
    if (mode == 'c') {
        compress(bytes, byte_count);
    } else {
        decompress(bytes, byte_count);
    }
    return &result;
}

// The tool's text for a file the page could not read ('r') or not get into memory ('m').
EMSCRIPTEN_KEEPALIVE const char* ksm_refusal_text(int fault, const char* name) {
    if (fault == 'r') {
        refuse(text::kCannotRead, name);
    } else {
        refuse(text::kOutOfMemory, name);
    }
    return message;
}

} // extern "C"
