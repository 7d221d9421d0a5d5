// The page's WebAssembly module: the page's front end for one file at a time. It plans and codes
// each conversion as the tool does, over the picked file's bytes in memory, with the codec
// library's entry points linked in rather than loaded, and turns a fault into the tool's message
// and a plain line of what to do; a failure never ends the module.
#include "binding/codec_binding.hpp"
#include "convert/codec_output.hpp"
#include "convert/compress.hpp"
#include "convert/container_signature.hpp"
#include "convert/conversion_plan.hpp"
#include "convert/decompress.hpp"
#include "convert/memory_source.hpp"
#include "convert/naming.hpp"
#include "convert/raw_adpcm.hpp"
#include "fault.hpp"
#include "game_ready.hpp"
#include "ksm_codec/entry_points.hpp"
#include "ksm_codec/image_layout.hpp"
#include "mss32/adpcm_encoder.hpp"
#include "mss32/pcm.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace {

// What worker.js asks for; it names the same numbers.
// `prepare` compresses a wave brought to what the game plays right (game_ready.hpp) instead of
// the wave as it is.
enum class PageTask : std::uint32_t { compress = 1, decompress = 2, prepare = 3 };

// Faults the page meets before the module sees the bytes.
enum class PageFault : std::uint32_t { cannot_read = 1, out_of_memory = 2 };

// What the page reads after a conversion. worker.js reads each field at the offset pinned below.
// Pointers stay valid until the next conversion.
struct PageResult {
    std::uint32_t failed;       // 1 when `message` holds the refusal
    const char* message;        // the tool's text, without its newline
    const char* advice;         // after a refusal: one plain line of what to do
    const char* output_name;    // the name the tool would write
    const std::uint8_t* output; // the bytes the tool would write
    std::uint32_t output_bytes;
    std::uint32_t output_crc32; // as a ZIP entry records it
    std::uint32_t format_tag;   // of the input, as the tool prints them
    std::uint32_t sample_rate;
    std::uint32_t channel_count;
    std::uint32_t bits_per_sample;
    std::uint32_t block_bytes;          // ADPCM block size of the headerless side
    const std::int16_t* samples;        // the decoded sound, channels interleaved, ready to play
    std::uint32_t sample_count;         // of all channels
    double signal_to_noise_db;          // decoded against the source as the encoder reads it
    std::uint32_t sample_channel_count; // of `samples`: the source's, or two after a mix
    const char* decodable_as; // after a refusal: the format a browser may decode ("" when none)
};

static_assert(sizeof(void*) == 4, "worker.js reads the record as wasm32 lays it out");
static_assert(offsetof(PageResult, failed) == 0);
static_assert(offsetof(PageResult, message) == 4);
static_assert(offsetof(PageResult, advice) == 8);
static_assert(offsetof(PageResult, output_name) == 12);
static_assert(offsetof(PageResult, output) == 16);
static_assert(offsetof(PageResult, output_bytes) == 20);
static_assert(offsetof(PageResult, output_crc32) == 24);
static_assert(offsetof(PageResult, format_tag) == 28);
static_assert(offsetof(PageResult, sample_rate) == 32);
static_assert(offsetof(PageResult, channel_count) == 36);
static_assert(offsetof(PageResult, bits_per_sample) == 40);
static_assert(offsetof(PageResult, block_bytes) == 44);
static_assert(offsetof(PageResult, samples) == 48);
static_assert(offsetof(PageResult, sample_count) == 52);
static_assert(offsetof(PageResult, signal_to_noise_db) == 56);
static_assert(offsetof(PageResult, sample_channel_count) == 64);
static_assert(offsetof(PageResult, decodable_as) == 68);

const CodecBinding linked_codec{nullptr, AIL_compress_ADPCM, AIL_decompress_ADPCM,
                                AIL_mem_free_lock};

PageResult result;
ConversionPlan plan; // behind `output_name`
std::string message;
CodecOutput converted; // behind `output`
CodecOutput decoded;   // behind `samples` after a compression
Frames prepared;       // the sound compressed instead of the wave's own, after a preparation

void release_outputs() {
    prepared = {};
    converted = {};
    decoded = {};
}

// What a user can do about each fault the page can meet.
const char* advice_for(Fault fault) {
    switch (fault) {
    case Fault::none:
        return "";
    case Fault::name_too_long:
        return "Give the file a shorter name, then add it again.";
    case Fault::cannot_read:
    case Fault::read_failed:
        return "The browser could not read the file: check that it is still there, then add it "
               "again.";
    case Fault::corrupted_or_empty:
        return "The file holds no sound: export it again from your sound editor.";
    case Fault::invalid_wave:
        return "Only WAV files are compressed: export the sound as a 16-bit PCM WAV at 44100 Hz "
               "from your sound editor.";
    case Fault::already_compressed:
        return "Only integer PCM is compressed: export the sound as a 16-bit PCM WAV at 44100 Hz "
               "from your sound editor.";
    case Fault::too_large:
        return "Split the sound into shorter files.";
    case Fault::out_of_memory:
        return "Close other tabs and try again, or use the ksm command-line tool.";
    case Fault::is_wave_file:
        return "It is a WAV file under another name: rename it to end in .wav, then add it "
               "again to compress it.";
    case Fault::is_ogg_file:
    case Fault::is_flac_file:
    case Fault::is_mp3_file:
    case Fault::is_aiff_file:
    case Fault::is_mp4_file:
        return "Only WAV files are compressed: export the sound as a 16-bit PCM WAV at 44100 Hz "
               "from your sound editor, then add the WAV.";
    case Fault::compression_failed:
    case Fault::decompression_failed:
    case Fault::library_not_loaded:
    case Fault::function_not_found:
    case Fault::cannot_write:
    case Fault::write_failed:
        return "Try the ksm command-line tool on this file.";
    }
    return "";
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
    result.advice = advice_for(fault);
    return true;
}

void report_sound(const SoundInfo& sound) {
    result.format_tag = sound.format_tag;
    result.sample_rate = sound.sample_rate;
    result.channel_count = sound.channel_count;
    result.bits_per_sample = sound.bits_per_sample;
    result.block_bytes = sound.block_bytes;
}

// The ZIP format's CRC-32 (reflected polynomial 0xEDB88320), eight bytes a step: table k gives
// the CRC of a byte followed by k zero bytes, so the eight lookups of a step are independent.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t byte_count) {
    using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
    static const Tables tables = [] {
        Tables made{};
        for (std::uint32_t index = 0; index < 256; ++index) {
            std::uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1U) != 0 ? 0xEDB88320U ^ (value >> 1) : value >> 1;
            }
            made[0][index] = value;
        }
        for (std::size_t table = 1; table < made.size(); ++table) {
            for (std::size_t index = 0; index < 256; ++index) {
                const std::uint32_t previous = made[table - 1][index];
                made[table][index] = made[0][previous & 0xFFU] ^ (previous >> 8);
            }
        }
        return made;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    std::size_t index = 0;
    for (; index + 8 <= byte_count; index += 8) {
        const std::uint32_t low =
            crc ^ (std::uint32_t{bytes[index]} | std::uint32_t{bytes[index + 1]} << 8 |
                   std::uint32_t{bytes[index + 2]} << 16 | std::uint32_t{bytes[index + 3]} << 24);
        crc = tables[7][low & 0xFFU] ^ tables[6][(low >> 8) & 0xFFU] ^
              tables[5][(low >> 16) & 0xFFU] ^ tables[4][low >> 24] ^ tables[3][bytes[index + 4]] ^
              tables[2][bytes[index + 5]] ^ tables[1][bytes[index + 6]] ^
              tables[0][bytes[index + 7]];
    }
    for (; index < byte_count; ++index) {
        crc = tables[0][(crc ^ bytes[index]) & 0xFFU] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

void report_output(const CodecOutput& output) {
    result.output = output.bytes;
    result.output_bytes = static_cast<std::uint32_t>(output.byte_count);
    result.output_crc32 = crc32(output.bytes, output.byte_count);
}

// The samples of a decompression image, after its header.
void report_samples(const CodecOutput& image) {
    result.samples =
        reinterpret_cast<const std::int16_t*>(image.bytes + decompression_header_bytes);
    result.sample_count = static_cast<std::uint32_t>(
        (image.byte_count - decompression_header_bytes) / decompression_bytes_per_sample);
}

// Decoded samples against the source's, both as 16 bits, over the samples both hold.
double signal_to_noise_db(const SoundInfo& source) {
    const std::size_t bytes_per_sample = source.bits_per_sample / 8;
    const std::size_t count =
        std::min<std::size_t>(source.data_bytes / bytes_per_sample, result.sample_count);
    const auto* data = static_cast<const std::uint8_t*>(source.data);
    double signal = 0;
    double noise = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const double wanted =
            pcm_sample_to_int16(data + index * bytes_per_sample, bytes_per_sample);
        const double error = wanted - result.samples[index];
        signal += wanted * wanted;
        noise += error * error;
    }
    if (noise == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(signal / noise);
}

// Hands the encoder's progress to the worker's `ksmEncodeProgress`, which passes it on to the
// page while the encoding runs.
// clang-format off
EM_JS(void, report_encode_progress, (double fraction), {
    if (self.ksmEncodeProgress) self.ksmEncodeProgress(fraction);
});
// clang-format on

void observe_encoding(std::size_t searched_blocks, std::size_t block_count) {
    report_encode_progress(static_cast<double>(searched_blocks) / static_cast<double>(block_count));
}

// `source` at `source_rate` Hz (0: unknown, left as it is) brought to 44100 Hz, one or two
// channels, 16-bit, in place of what `sound` described.
void use_prepared(SoundInfo& sound, const Frames& source, std::uint32_t source_rate) {
    prepared = mix_to_stereo(source);
    if (source_rate != 0) {
        prepared = resample_to_game_rate(prepared, source_rate);
    }
    sound.sample_rate = game_sample_rate;
    sound.bits_per_sample = 16;
    sound.channel_count = static_cast<std::uint32_t>(prepared.channel_count);
    sound.data_bytes = static_cast<std::uint32_t>(prepared.samples.size() * sizeof(std::int16_t));
    sound.data = prepared.samples.data();
}

// The wave's samples, prepared for the game.
void prepare_for_game(SoundInfo& sound) {
    const std::size_t bytes_per_sample = sound.bits_per_sample / 8;
    const std::size_t frame_count = sound.data_bytes / bytes_per_sample / sound.channel_count;
    Frames source{std::vector<std::int16_t>(frame_count * sound.channel_count),
                  sound.channel_count};
    const auto* data = static_cast<const std::uint8_t*>(sound.data);
    for (std::size_t index = 0; index < source.samples.size(); ++index) {
        source.samples[index] =
            pcm_sample_to_int16(data + index * bytes_per_sample, bytes_per_sample);
    }
    use_prepared(sound, source, sound.sample_rate);
}

// Codes the integer PCM `sound` describes as `ksm -c` does, into the plan's output, and decodes
// the blocks again to listen to. `name` is the input's, as given.
void code_sound(SoundInfo& sound, const char* name) {
    set_encode_progress(observe_encoding);
    converted = compress_sound(linked_codec, sound);
    set_encode_progress(nullptr);
    result.block_bytes = sound.block_bytes;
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
    report_samples(decoded);
    result.sample_channel_count = sound.channel_count;
    result.signal_to_noise_db = signal_to_noise_db(sound);
}

Container container_of(const std::uint8_t* bytes, std::uint32_t byte_count) {
    return recognise_container(
        std::span(bytes, std::min<std::size_t>(byte_count, container_signature_bytes)));
}

// `ksm -c`'s plan and coding; a preparation for the game before the coding when `for_game`.
void compress(const char* name, MemoryBytes& file, bool for_game) {
    plan = plan_compression(name, memory_opener(file));
    if (refused(plan.fault, name)) {
        // Float, RF64 and other wave forms the tool refuses a browser may still decode.
        const Container container = container_of(file.bytes, file.byte_count);
        if (container == Container::wave &&
            (plan.fault == Fault::already_compressed || plan.fault == Fault::invalid_wave)) {
            result.decodable_as = container_name(container);
        }
        return;
    }
    SoundInfo sound = plan.sound;
    sound.data = file.bytes + plan.samples_offset;
    report_sound(sound);
    if (for_game) {
        // Mixing leaves two channels of more, so the plan's output name still fits.
        prepare_for_game(sound);
    }
    code_sound(sound, name);
}

// An MPEG-1, 2 or 2.5 Layer III frame header at `at`: its length in bytes, or 0 when the four
// bytes are no such header. Free-format frames, whose length the header does not give, are
// not recognised.
std::size_t mp3_frame_bytes(const std::uint8_t* at) {
    constexpr std::array<std::uint32_t, 15> mpeg1_kbits{0,   32,  40,  48,  56,  64,  80, 96,
                                                        112, 128, 160, 192, 224, 256, 320};
    constexpr std::array<std::uint32_t, 15> mpeg2_kbits{0,  8,  16, 24,  32,  40,  48, 56,
                                                        64, 80, 96, 112, 128, 144, 160};
    constexpr std::array<std::uint32_t, 3> mpeg1_rates{44100, 48000, 32000};
    const unsigned version = (at[1] >> 3) & 3U; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const unsigned layer = (at[1] >> 1) & 3U;   // 1: Layer III
    const unsigned bitrate_index = at[2] >> 4;
    const unsigned rate_index = (at[2] >> 2) & 3U;
    if (at[0] != 0xFF || (at[1] & 0xE0U) != 0xE0U || version == 1 || layer != 1 ||
        bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
        return 0;
    }
    const bool mpeg1 = version == 3;
    const std::uint32_t rate = mpeg1_rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t kbits = (mpeg1 ? mpeg1_kbits : mpeg2_kbits)[bitrate_index];
    const std::uint32_t padding = (at[2] >> 1) & 1U;
    return (mpeg1 ? 144000 : 72000) * kbits / rate + padding;
}

// MP3 frames with no ID3 tag before them, which have no fixed bytes to recognise: the first
// frame's header must be followed by a second where the first frame ends, or the name must end
// in .mp3.
bool is_bare_mp3(const std::uint8_t* bytes, std::size_t byte_count, const char* name) {
    constexpr std::size_t header_bytes = 4;
    if (byte_count < header_bytes) {
        return false;
    }
    const std::size_t first = mp3_frame_bytes(bytes);
    if (first == 0) {
        return false;
    }
    const char* extension = find_extension(name);
    if (extension != nullptr && equal_ignoring_ascii_case(extension, ".mp3")) {
        return true;
    }
    return first + header_bytes <= byte_count && mp3_frame_bytes(bytes + first) != 0 &&
           (bytes[first + 1] & 0xFEU) == (bytes[1] & 0xFEU) &&
           ((bytes[first + 2] ^ bytes[2]) & 0x0CU) == 0;
}

// Text: its first bytes (up to `text_probe_bytes`) are printable ASCII, tabs and line ends, or
// UTF-8 sequences. ADPCM blocks begin with a header whose fourth byte is zero, and random-looking
// bytes are all printable only by rare chance over the 16 or more bytes required.
bool is_text(const std::uint8_t* bytes, std::size_t byte_count) {
    constexpr std::size_t text_probe_bytes = 512;
    constexpr std::size_t text_bytes_min = 16;
    const std::size_t end = std::min(byte_count, text_probe_bytes);
    if (end < text_bytes_min) {
        return false;
    }
    std::size_t index = 0;
    while (index < end) {
        const std::uint8_t byte = bytes[index];
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r') {
            ++index;
            continue;
        }
        const std::size_t continuation = (byte & 0xE0U) == 0xC0U   ? 1
                                         : (byte & 0xF0U) == 0xE0U ? 2
                                         : (byte & 0xF8U) == 0xF0U ? 3
                                                                   : 0;
        if (continuation == 0) {
            return false;
        }
        for (std::size_t next = 1; next <= continuation && index + next < end; ++next) {
            if ((bytes[index + next] & 0xC0U) != 0x80U) {
                return false;
            }
        }
        index += 1 + continuation;
    }
    return true;
}

// Beyond the tool's refusal of known containers, the page refuses bare MP3 frames and text, so
// that no file it plainly is not ADPCM is shown decoded. True when it refused.
bool refused_as_not_adpcm(const MemoryBytes& file, const char* name) {
    if (is_bare_mp3(file.bytes, file.byte_count, name)) {
        result.decodable_as = container_name(Container::mp3);
        return refused(Fault::is_mp3_file, name);
    }
    if (!is_text(file.bytes, file.byte_count)) {
        return false;
    }
    message = std::string("Error: File ") + name + " is a text file, not headerless ADPCM";
    result.failed = 1;
    result.message = message.c_str();
    result.advice = "It holds text, not sound: add the sound file instead.";
    return true;
}

// `ksm -d`'s plan and decoding, after the page's own refusals.
void decompress(const char* name, MemoryBytes& file) {
    plan = plan_decompression(name, memory_opener(file));
    if (refused(plan.fault, name)) {
        const Container container = container_of(file.bytes, file.byte_count);
        if (container != Container::none && container_fault(container) == plan.fault) {
            result.decodable_as = container_name(container);
        }
        return;
    }
    if (refused_as_not_adpcm(file, name)) {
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
    report_samples(converted);
    result.sample_channel_count = sound.channel_count;
}

// Starts a new result: the previous one's images are released.
void reset_result() {
    release_outputs();
    result = {};
    result.message = "";
    result.advice = "";
    result.decodable_as = "";
    plan = {};
    result.output_name = plan.output_name.text;
}

} // namespace

extern "C" {

// Converts `byte_count` bytes of the file `name` (UTF-8, no folders) as `task` (a PageTask) asks.
// The bytes are the caller's and are not kept.
EMSCRIPTEN_KEEPALIVE const PageResult* ksm_convert(std::uint32_t task, const char* name,
                                                   const std::uint8_t* bytes,
                                                   std::uint32_t byte_count) {
    reset_result();
    MemoryBytes file{bytes, byte_count};
    if (static_cast<PageTask>(task) != PageTask::decompress) {
        compress(name, file, static_cast<PageTask>(task) == PageTask::prepare);
    } else {
        decompress(name, file);
    }
    return &result;
}

// Codes a sound the browser decoded from `name` (`frame_count` frames of `channel_count`
// interleaved float samples in [-1, 1], at `sample_rate` Hz, 0 when unknown and so left as it is)
// for the game: as the "prepare" task does for a wave, then as `ksm -c` codes.
EMSCRIPTEN_KEEPALIVE const PageResult* ksm_prepare_decoded(const char* name, const float* samples,
                                                           std::uint32_t frame_count,
                                                           std::uint32_t channel_count,
                                                           std::uint32_t sample_rate) {
    reset_result();
    if (!set_name(plan.input_name, name) || !compressed_output_names_fit(plan.input_name)) {
        refused(Fault::name_too_long, name);
        return &result;
    }
    constexpr std::uint32_t ieee_float_format_tag = 3;
    SoundInfo sound{};
    sound.format_tag = ieee_float_format_tag;
    sound.sample_rate = sample_rate;
    sound.bits_per_sample = 32;
    sound.channel_count = channel_count;
    report_sound(sound);
    Frames source{std::vector<std::int16_t>(std::size_t{frame_count} * channel_count),
                  channel_count};
    for (std::size_t index = 0; index < source.samples.size(); ++index) {
        source.samples[index] = float_sample_to_int16(samples[index]);
    }
    use_prepared(sound, source, sample_rate);
    derive_output_name(plan.output_name, plan.input_name,
                       sound.channel_count == 1 ? ".adp" : ".adx");
    code_sound(sound, name);
    return &result;
}

// The refusal of a file the page could not read or not get into memory (`fault`, a PageFault).
EMSCRIPTEN_KEEPALIVE const PageResult* ksm_refuse(std::uint32_t fault, const char* name) {
    reset_result();
    refused(static_cast<PageFault>(fault) == PageFault::cannot_read ? Fault::cannot_read
                                                                    : Fault::out_of_memory,
            name);
    return &result;
}

} // extern "C"
