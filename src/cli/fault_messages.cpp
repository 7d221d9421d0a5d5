/*
 * Maps each Fault to the message the user reads, putting the file name into those messages that
 * carry one through a printf-style formatter that measures first and then writes.
 */
#include "cli/fault_messages.hpp"

#include "cli/messages.hpp"

#include <cstdarg>
#include <cstdio>

namespace {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into a std::string in two passes: vsnprintf on a copy of the arguments measures the
// length, and a second vsnprintf writes into a string of exactly that size.
std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    // A va_list consumed by one vsnprintf may not be reused, so the measuring pass gets its own
    // copy.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A negative length, which vsnprintf returns on an encoding error, gives an empty string
    // instead of a huge size.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The limit size()+1 leaves room for the terminator vsnprintf writes, which std::string's
    // buffer holds one past size(); a 12-character message gives size 12 and a limit of 13.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace

// The two faults that bind_codec returns are answered with plain text, so the null name main
// passes for them is never formatted.
std::string fault_message(Fault fault, const char* name) {
    switch (fault) {
    case Fault::none:
        return {};
    case Fault::library_not_loaded:
        return text::library_not_loaded;
    case Fault::function_not_found:
        return text::function_not_found;
    case Fault::name_too_long:
        return formatted(text::name_too_long, name);
    case Fault::cannot_read:
        return formatted(text::cannot_read, name);
    case Fault::cannot_write:
        return formatted(text::cannot_write, name);
    case Fault::corrupted_or_empty:
        return formatted(text::corrupted_or_empty, name);
    case Fault::invalid_wave:
        return formatted(text::invalid_wave, name);
    case Fault::already_compressed:
        return formatted(text::already_compressed, name);
    case Fault::too_large:
        return formatted(text::too_large, name);
    case Fault::out_of_memory:
        return formatted(text::out_of_memory, name);
    case Fault::read_failed:
        return formatted(text::read_failed, name);
    case Fault::write_failed:
        return formatted(text::write_failed, name);
    case Fault::compression_failed:
        return text::compression_failed;
    case Fault::decompression_failed:
        return text::decompression_failed;
    case Fault::is_wave_file:
        return formatted(text::is_wave_file, name);
    case Fault::is_ogg_file:
        return formatted(text::is_ogg_file, name);
    case Fault::is_flac_file:
        return formatted(text::is_flac_file, name);
    case Fault::is_mp3_file:
        return formatted(text::is_mp3_file, name);
    case Fault::is_aiff_file:
        return formatted(text::is_aiff_file, name);
    case Fault::is_mp4_file:
        return formatted(text::is_mp4_file, name);
    }
    // Reached only for a value outside the named cases, which gets an empty message.
    return {};
}
