#include "cli/fault_messages.hpp"

#include "cli/messages.hpp"

#include <cstdarg>
#include <cstdio>

namespace {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace

std::string fault_message(Fault fault, const char* name) {
    switch (fault) {
    case Fault::none:
        return {};
    case Fault::library_not_loaded:
        return text::kLibraryNotLoaded;
    case Fault::function_not_found:
        return text::kFunctionNotFound;
    case Fault::name_too_long:
        return formatted(text::kNameTooLong, name);
    case Fault::cannot_read:
        return formatted(text::kCannotRead, name);
    case Fault::cannot_write:
        return formatted(text::kCannotWrite, name);
    case Fault::corrupted_or_empty:
        return formatted(text::kCorruptedOrEmpty, name);
    case Fault::invalid_wave:
        return formatted(text::kInvalidWave, name);
    case Fault::already_compressed:
        return formatted(text::kAlreadyCompressed, name);
    case Fault::too_large:
        return formatted(text::kTooLarge, name);
    case Fault::out_of_memory:
        return formatted(text::kOutOfMemory, name);
    case Fault::read_failed:
        return formatted(text::kReadFailed, name);
    case Fault::write_failed:
        return formatted(text::kWriteFailed, name);
    case Fault::compression_failed:
        return text::kCompressionFailed;
    case Fault::decompression_failed:
        return text::kDecompressionFailed;
    }
    return {};
}
