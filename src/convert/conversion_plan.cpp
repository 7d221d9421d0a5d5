#include "convert/conversion_plan.hpp"

#include "convert/raw_adpcm.hpp"
#include "ksm_codec/image_layout.hpp"

namespace {

// Ends `plan` with `fault` when there is one; true when it did.
bool failed(ConversionPlan& plan, Fault fault) {
    plan.fault = fault;
    return fault != Fault::none;
}

bool opened(ConversionPlan& plan, InputOpener opener) {
    plan.input = opener.open(opener.context, plan.input_name.text);
    return !failed(plan, plan.input.read_at == nullptr ? Fault::cannot_read : Fault::none);
}

void describe_pcm_sound(const WaveHeader& header, SoundInfo& sound) {
    sound.format_tag = header.format_tag;
    sound.sample_rate = header.sample_rate;
    sound.bits_per_sample = header.bits_per_sample;
    sound.channel_count = header.channels;
    sound.data_bytes = header.data_bytes;
    sound.block_bytes =
        static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * sound.channel_count);
    // The codec counts from data_bytes and never reads this field. It is filled as the record
    // has always carried it, 16-bit samples per channel whatever the width, for any library in
    // the codec's place that does read it.
    sound.sample_count = sound.data_bytes / sound.channel_count / 2;
}

} // namespace

ConversionPlan plan_compression(const char* sound_file, InputOpener opener) {
    ConversionPlan plan;
    // The extension waits for the header's channel count, but either name must fit first.
    if (failed(plan,
               set_name(plan.input_name, sound_file) && compressed_output_names_fit(plan.input_name)
                   ? Fault::none
                   : Fault::name_too_long) ||
        !opened(plan, opener)) {
        return plan;
    }
    const WaveHeader header = parse_wave_header(plan.input);
    if (failed(plan, header.fault)) {
        return plan;
    }
    derive_output_name(plan.output_name, plan.input_name, header.channels == 1 ? ".adp" : ".adx");
    describe_pcm_sound(header, plan.sound);
    plan.samples_offset = header.samples_offset;
    return plan;
}

ConversionPlan plan_decompression(const char* sound_file, InputOpener opener) {
    ConversionPlan plan;
    if (failed(plan, set_name(plan.input_name, sound_file) &&
                             derive_output_name(plan.output_name, plan.input_name, ".wav")
                         ? Fault::none
                         : Fault::name_too_long) ||
        !opened(plan, opener) || failed(plan, refuse_known_container(plan.input))) {
        return plan;
    }
    failed(plan, describe_raw_adpcm(plan.input_name.text, plan.input.length, plan.sound));
    return plan;
}
