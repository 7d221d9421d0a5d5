// ksm: converts one game sound file per run between PCM wave and headerless IMA ADPCM.
#include "binding/codec_binding.hpp"
#include "cli/exit_cleanup.hpp"
#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "cli/run_state.hpp"
#include "cli/sound_transfer.hpp"
#include "convert/compress.hpp"
#include "convert/conversion_plan.hpp"
#include "convert/decompress.hpp"
#include "convert/file_source.hpp"
#include "convert/naming.hpp"
#include "convert/safe_output.hpp"
#include "fault.hpp"
#include "platform/console.hpp"
#include "platform/platform_files.hpp"
#include "platform/temporary_file_guard.hpp"

#include <cstdio>
#include <cstring>
#include <string>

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

// The plan's opener: the input stays open, in the run, until the exit clean-up.
ByteSource open_input_file(void* context, const char* name) {
    RunState& run = *static_cast<RunState*>(context);
    run.input = open_for_reading(name);
    return run.input != nullptr ? file_source(run.input) : ByteSource{};
}

void open_output(RunState& run) {
    NameBuffer& output_name = run.plan.output_name;
    // A link or a second name may make the output name the input itself: then it gets the "_"
    // that an output name equal to the input's gets.
    if (is_same_file(run.input, output_name.text) && !append_extension(output_name, "_")) {
        check(Fault::name_too_long, output_name.text);
    }
    check(open_safe_output(run.output, output_name.text, run.input), output_name.text);
}

// Writes what the codec gave, or ends the run with the codec's or the write's fault.
void store_codec_output(RunState& run, const CodecOutput& output) {
    check(output.fault, run.plan.input_name.text);
    check(store_output(run, output.bytes, output.byte_count), run.plan.output_name.text);
}

void show_compressing(const ConversionPlan& plan) {
    const SoundInfo& sound = plan.sound;
    std::printf(text::compressing, plan.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count);
}

void show_compressed(const ConversionPlan& plan) {
    std::printf(text::compressed, plan.output_name.text);
}

void show_decompressing(const ConversionPlan& plan) {
    const SoundInfo& sound = plan.sound;
    std::printf(text::decompressing, plan.input_name.text, sound.format_tag, sound.sample_rate,
                sound.channel_count, sound.block_bytes);
}

void show_decompressed(const ConversionPlan& plan) {
    std::printf(text::decompressed, plan.output_name.text);
}

// What tells the two modes apart; everything else they do alike.
struct Command {
    ConversionPlan (*plan)(const char* sound_file, InputOpener opener);
    CodecOutput (*code)(const CodecBinding& codec, const SoundInfo& sound);
    void (*show_progress)(const ConversionPlan& plan);
    void (*show_success)(const ConversionPlan& plan);
};

constexpr Command compression = {plan_compression, compress_sound, show_compressing,
                                 show_compressed};
constexpr Command decompression = {plan_decompression, decompress_sound, show_decompressing,
                                   show_decompressed};

void convert(RunState& run, const char* sound_file, const Command& command) {
    // The name as the system reads it, so that the naming and channel rules see the file the
    // system opens.
    run.plan = command.plan(system_file_name(sound_file).c_str(), {open_input_file, &run});
    check(run.plan.fault, sound_file);
    open_output(run);
    check(load_sound_data(run), run.plan.input_name.text);
    command.show_progress(run.plan);
    const CodecOutput output = command.code(run.codec, run.plan.sound);
    store_codec_output(run, output);
    command.show_success(run.plan);
    // The image is released as `output` goes, right after its success line.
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
        convert(run, sound_file, compression);
    } else if (equal_ignoring_ascii_case(mode, "-d")) {
        convert(run, sound_file, decompression);
    } else {
        fatal_error(text::illegal_parameter, mode);
    }
    return 0;
}
