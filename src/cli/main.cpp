// ksm: converts one game sound file per run between PCM wave and headerless IMA ADPCM.
#include "cli/exit_cleanup.hpp"
#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "binding/codec_binding.hpp"
#include "convert/compress.hpp"
#include "convert/decompress.hpp"
#include "platform/temporary_file_guard.hpp"
#include "convert/naming.hpp"
#include "platform/platform_files.hpp"
#include "convert/raw_adpcm.hpp"
#include "convert/run_state.hpp"
#include "convert/safe_output.hpp"
#include "convert/wave_header.hpp"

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
    std::printf(text::kUsage, name);
    std::printf(text::kUsageModes, name);
    fatal_error();
}

void take_input_name(RunState& run, const char* sound_file) {
    if (!set_name(run.input_name, sound_file)) {
        fatal_error(text::kNameTooLong, sound_file);
    }
}

void open_input(RunState& run) {
    run.input = open_for_reading(run.input_name.text);
    if (run.input == nullptr) {
        fatal_error(text::kCannotRead, run.input_name.text);
    }
}

void open_output(RunState& run) {
    if (!open_safe_output(run.output, run.output_name.text)) {
        fatal_error(text::kCannotWrite, run.output_name.text);
    }
}

void compress_command(RunState& run, const char* sound_file) {
    take_input_name(run, sound_file);
    // The extension waits for the header, but either choice must fit before anything is opened.
    NameBuffer trial;
    if (!derive_output_name(trial, run.input_name, ".adp") ||
        !derive_output_name(trial, run.input_name, ".adx")) {
        fatal_error(text::kNameTooLong, sound_file);
    }
    open_input(run);
    read_wave_header(run);
    derive_output_name(run.output_name, run.input_name,
                       run.sound.channel_count == 1 ? ".adp" : ".adx");
    open_output(run);
    compress_file(run);
}

void decompress_command(RunState& run, const char* sound_file) {
    take_input_name(run, sound_file);
    if (!derive_output_name(run.output_name, run.input_name, ".wav")) {
        fatal_error(text::kNameTooLong, sound_file);
    }
    open_input(run);
    describe_raw_adpcm(run);
    open_output(run);
    decompress_file(run);
}

} // namespace

int main(int argc, char** argv) {
    install_interrupt_cleanup();
    // Every text must be on the console the moment it is printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fputs(text::kBanner, stdout);
    if (argc < 3) {
        show_usage(argc > 0 ? argv[0] : nullptr);
    }

    static RunState run;
    register_exit_cleanup(run);
    bind_codec(run.codec);

    const char* mode = argv[1];
    if (equal_ignoring_ascii_case(mode, "-c")) {
        compress_command(run, argv[2]);
    } else if (equal_ignoring_ascii_case(mode, "-d")) {
        decompress_command(run, argv[2]);
    } else {
        fatal_error(text::kIllegalParameter, mode);
    }
    return 0;
}
