// The page's WebAssembly module: the page's front end for one file at a time. It plans and codes
// each conversion as the tool does, over the picked file's bytes in memory, with the codec
// library's entry points linked in rather than loaded, and turns a fault into the tool's
// message; a failure never ends the module.
#include "binding/codec_binding.hpp"
#include "convert/codec_output.hpp"
#include "convert/compress.hpp"
#include "convert/conversion_plan.hpp"
#include "convert/decompress.hpp"
#include "convert/memory_source.hpp"
#include "convert/raw_adpcm.hpp"
#include "fault.hpp"
#include "ksm_codec/entry_points.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

namespace {

// What the page reads after a conversion, as consecutive 32-bit fields (worker.js knows this
// order). Pointers stay valid until the next conversion.
struct PageResult {
    std::uint32_t failed;       // 1 when `message` holds the refusal
    const char* message;        // the tool's text, without its newline
    const char* output_name;    // the name the tool would write
    const std::uint8_t* output; // the bytes the tool would write
    std::uint32_t output_bytes;
    std::uint32_t format_tag; // of the input, as the tool prints them
    std::uint32_t sample_rate;
    std::uint32_t channel_count;
    std::uint32_t bits_per_sample;
    std::uint32_t block_bytes;     // ADPCM block size of the headerless side
    const std::uint8_t* listening; // a 16-bit PCM wave of what the ADPCM data decodes to
    std::uint32_t listening_bytes;
    std::uint32_t samples_offset; // where a wave input's samples begin, and their length
    std::uint32_t data_bytes;
};

const CodecBinding linked_codec{nullptr, AIL_compress_ADPCM, AIL_decompress_ADPCM,
                                AIL_mem_free_lock};

PageResult result;
ConversionPlan plan; // behind `output_name`
std::string message;
CodecOutput converted; // behind `output`
CodecOutput decoded;   // behind `listening` after a compression

void release_outputs() {
    for (CodecOutput* output : {&converted, &decoded}) {
        linked_codec.release_image(output->image);
        *output = {};
    }
}

// Records the fault's message, naming `name`, and tells whether there was one.
bool refused(Fault fault, const char* name) {
    if (fault == Fault::none) {
        return false;
    }
    message = fault_message(fault, name);
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    result.failed = 1;
    result.message = message.c_str();
    return true;
}

void report_sound(const SoundInfo& sound) {
    result.format_tag = sound.format_tag;
    result.sample_rate = sound.sample_rate;
    result.channel_count = sound.channel_count;
    result.bits_per_sample = sound.bits_per_sample;
    result.block_bytes = sound.block_bytes;
}

void report_output(const CodecOutput& output) {
    result.output = output.bytes;
    result.output_bytes = static_cast<std::uint32_t>(output.byte_count);
}

void compress(const char* name, MemoryBytes& file) {
    plan = plan_compression(name, memory_opener(file));
    if (refused(plan.fault, name)) {
        return;
    }
    SoundInfo sound = plan.sound;
    sound.data = file.bytes + plan.samples_offset;
    result.samples_offset = static_cast<std::uint32_t>(plan.samples_offset);
    result.data_bytes = sound.data_bytes;
    converted = compress_sound(linked_codec, sound);
    report_sound(sound);
    if (refused(converted.fault, name)) {
        return;
    }
    report_output(converted);

    // What the ADPCM blocks decode to, described as `ksm -d` describes them from a file of this
    // name, but with the source's channels: a name tells only mono or stereo.
    SoundInfo blocks{};
    if (refused(describe_raw_adpcm(plan.output_name.text, converted.byte_count, blocks), name)) {
        return;
    }
    blocks.channel_count = sound.channel_count;
    blocks.block_bytes = sound.block_bytes;
    blocks.data = converted.bytes;
    decoded = decompress_sound(linked_codec, blocks);
    if (refused(decoded.fault, name)) {
        return;
    }
    result.listening = decoded.bytes;
    result.listening_bytes = static_cast<std::uint32_t>(decoded.byte_count);
}

void decompress(const char* name, MemoryBytes& file) {
    plan = plan_decompression(name, memory_opener(file));
    if (refused(plan.fault, name)) {
        return;
    }
    SoundInfo sound = plan.sound;
    report_sound(sound);
    // The tool's read of the whole file fails for an empty one.
    if (refused(file.byte_count == 0 ? Fault::read_failed : Fault::none, name)) {
        return;
    }
    sound.data = file.bytes;
    converted = decompress_sound(linked_codec, sound);
    if (refused(converted.fault, name)) {
        return;
    }
    report_output(converted);
    result.listening = converted.bytes;
    result.listening_bytes = static_cast<std::uint32_t>(converted.byte_count);
}

} // namespace

extern "C" {

// Converts `byte_count` bytes of the file `name` (UTF-8, no folders): compresses when `mode` is
// 'c', decompresses when it is 'd'. The bytes are the caller's and are not kept.
EMSCRIPTEN_KEEPALIVE const PageResult*
ksm_convert(int mode, const char* name, const std::uint8_t* bytes, std::uint32_t byte_count) {
    release_outputs();
    result = {};
    result.message = "";
    plan = {};
    result.output_name = plan.output_name.text;
    MemoryBytes file{bytes, byte_count};
    if (mode == 'c') {
        compress(name, file);
    } else {
        decompress(name, file);
    }
    return &result;
}

// The tool's message for a file the page could not read ('r') or not get into memory ('m').
EMSCRIPTEN_KEEPALIVE const char* ksm_refusal_text(int fault, const char* name) {
    refused(fault == 'r' ? Fault::cannot_read : Fault::out_of_memory, name);
    return message.c_str();
}

} // extern "C"
