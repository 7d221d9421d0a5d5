/*
 * Turns a Fault into the text the user reads. fault_text maps each enumerator to a fixed message
 * that may hold one "%s", and fault_message puts the file name in its place.
 */
#include "fault.hpp"

#include <string_view>

namespace {

// Each fault's text: "%s" stands for the file name. A switch, so that a fault without a text does
// not compile.
std::string_view fault_text(Fault fault) {
    switch (fault) {
    case Fault::none:
        return "";
    case Fault::library_not_loaded:
        return "Error: File 'mss32.dll' cannot be loaded!\n";
    case Fault::function_not_found:
        return "Error: Function was not found in library 'mss32.dll'!\n";
    case Fault::name_too_long:
        return "Error: File name %s is too long\n";
    case Fault::cannot_read:
        return "Error: File %s cannot be opened for reading\n";
    case Fault::cannot_write:
        return "Error: File %s cannot be opened for writing\n";
    case Fault::corrupted_or_empty:
        return "Error: File %s is corrupted or empty\n";
    case Fault::invalid_wave:
        return "Error: File %s is an invalid wave file\n";
    case Fault::already_compressed:
        return "Error: File %s is already compressed\n";
    case Fault::too_large:
        return "Error: File %s is too large\n";
    case Fault::out_of_memory:
        return "Error: Not enough memory for file %s\n";
    case Fault::read_failed:
        return "Error: Read failed for file %s\n";
    case Fault::write_failed:
        return "Error: Error writing file %s! Disk full?\n";
    case Fault::compression_failed:
        return "Error: Compression failed!\n";
    case Fault::decompression_failed:
        return "Error: Decompression failed!\n";
    case Fault::is_wave_file:
        return "Error: File %s is a WAVE file, not headerless ADPCM\n";
    case Fault::is_ogg_file:
        return "Error: File %s is an Ogg file, not headerless ADPCM\n";
    case Fault::is_flac_file:
        return "Error: File %s is a FLAC file, not headerless ADPCM\n";
    case Fault::is_mp3_file:
        return "Error: File %s is an MP3 file, not headerless ADPCM\n";
    case Fault::is_aiff_file:
        return "Error: File %s is an AIFF file, not headerless ADPCM\n";
    case Fault::is_mp4_file:
        return "Error: File %s is an MP4 file, not headerless ADPCM\n";
    }
    // Reached only for a value that matches no enumerator, such as an integer cast to Fault; the
    // empty text then gives an empty message.
    return "";
}

} // namespace

std::string fault_message(Fault fault, const char* name) {
    const std::string_view text = fault_text(fault);
    // Each text holds at most one "%s", so only the first is looked for.
    const std::size_t placeholder = text.find("%s");
    if (placeholder == std::string_view::npos) {
        // Texts that name no file, such as compression_failed's, come back unchanged; Fault::none
        // gives an empty string.
        return std::string(text);
    }
    std::string message(text.substr(0, placeholder));
    // A null name prints as "(null)" instead of being read. For example, invalid_wave with "a.wav"
    // gives "Error: File a.wav is an invalid wave file\n".
    message += name != nullptr ? name : "(null)";
    // Adding 2 skips the two characters of "%s", keeping the rest of the text and its newline.
    message += text.substr(placeholder + 2);
    return message;
}
