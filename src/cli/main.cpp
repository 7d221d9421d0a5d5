// ksm: converts one game sound file per run between PCM wave and headerless IMA ADPCM.
#include "binding/codec_binding.hpp"
#include "cli/exit_cleanup.hpp"
#include "cli/fatal_error.hpp"
#include "cli/fault_messages.hpp"
#include "cli/messages.hpp"
#include "convert/compress.hpp"
#include "convert/decompress.hpp"
#include "convert/file_source.hpp"
#include "convert/naming.hpp"
#include "convert/raw_adpcm.hpp"
#include "convert/run_state.hpp"
#include "convert/safe_output.hpp"
#include "convert/sound_transfer.hpp"
#include "convert/wave_file.hpp"
#include "platform/console.hpp"
#include "platform/file_positions.hpp"
#include "platform/platform_files.hpp"
#include "platform/temporary_file_guard.hpp"

#include <cstdio>
#include <cstring>

namespace {

// Shown as the user typed it on Windows, without its directories.
const char* program_name(const char* first_word) {
    if (first_word == nullptr) {
        return "ksm";
    }
    const char* backslash = std::strrchr(first_word, '\\');
    return backslash != nullptr ? backslash + 1 : first_word;
}

[[noreturn]] void show_usage(const char* first_word) {
    const char* name = program_name(first_word);
    std::printf(text::usage, name);
    std::printf(text::usage_modes, name);
    fatal_error();
}

// Ends the run with the fault's message, naming `name`; returns when there is no fault.
void check(Fault fault, const char* name) {
    if (fault != Fault::none) {
        fatal_error("%s", fault_message(fault, name).c_str());
    }
}

void take_input_name(RunState& run, const char* sound_file) {
    check(set_name(run.input_name, sound_file) ? Fault::none : Fault::name_too_long, sound_file);
}

void open_input(RunState& run) {
    run.input = open_for_reading(run.input_name.text);
    check(run.input == nullptr ? Fault::cannot_read : Fault::none, run.input_name.text);
}

void open_output(RunState& run) {
    // A link or a second name may make the output name the input itself: then it gets the "_"
    // that an output name equal to the input's gets.
    if (is_same_file(run.input, run.output_name.text) && !append_extension(run.output_name, "_")) {
        check(Fault::name_too_long, run.output_name.text);
    }
    check(open_safe_output(run.output, run.output_name.text, run.input), run.output_name.text);
}

// Writes what the codec gave, or ends the run with the codec's or the write's fault.
void store_codec_output(RunState& run, const CodecOutput& output) {
    check(output.fault, run.input_name.text);
    check(store_output(run, output.bytes, output.byte_count), run.output_name.text);
}

void compress_command(RunState& run, const char* sound_file) {
    take_input_name(run, sound_file);
    if (!compressed_output_names_fit(run.input_name)) {
        check(Fault::name_too_long, sound_file);
    }
    open_input(run);
    check(read_wave_header(run), run.input_name.text);
    derive_output_name(run.output_name, run.input_name,
                       run.sound.channel_count == 1 ? ".adp" : ".adx");
    open_output(run);
    check(load_sound_data(run), run.input_name.text);
    const SoundInfo& sound = run.sound;
    std::printf(text::compressing, run.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count);
    const CodecOutput encoded = compress_sound(run.codec, run.sound);
    store_codec_output(run, encoded);
    std::printf(text::compressed, run.output_name.text);
    run.codec.release_image(encoded.image);
}

void decompress_command(RunState& run, const char* sound_file) {
    take_input_name(run, sound_file);
    if (!derive_output_name(run.output_name, run.input_name, ".wav")) {
        check(Fault::name_too_long, sound_file);
    }
    open_input(run);
    const ByteSource input = file_source(run.input);
    check(refuse_known_container(input), run.input_name.text);
    check(describe_raw_adpcm(run.input_name.text, input.length, run.sound), run.input_name.text);
    // The whole file is read from its start.
    seek_to(run.input, 0);
    open_output(run);
    check(load_sound_data(run), run.input_name.text);
    const SoundInfo& sound = run.sound;
    std::printf(text::decompressing, run.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count, sound.block_bytes);
    const CodecOutput decoded = decompress_sound(run.codec, run.sound);
    store_codec_output(run, decoded);
    std::printf(text::decompressed, run.output_name.text);
    run.codec.release_image(decoded.image);
}

} // namespace

int main(int argc, char** argv) {
    attach_missing_standard_streams();
    install_interrupt_cleanup();
    // Every text must be on the console the moment it is printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fputs(text::banner, stdout);
    // "--" after the mode ends the options, so a file name may begin with '-'.
    const int file_argument = argc > 2 && std::strcmp(argv[2], "--") == 0 ? 3 : 2;
    if (argc <= file_argument) {
        show_usage(argc > 0 ? argv[0] : nullptr);
    }

    static RunState run;
    register_exit_cleanup(run);
    check(bind_codec(run.codec), nullptr);

    const char* mode = argv[1];
    const char* sound_file = argv[file_argument];
    if (equal_ignoring_ascii_case(mode, "-c")) {
        compress_command(run, sound_file);
    } else if (equal_ignoring_ascii_case(mode, "-d")) {
        decompress_command(run, sound_file);
    } else {
        fatal_error(text::illegal_parameter, mode);
    }
    return 0;
}
