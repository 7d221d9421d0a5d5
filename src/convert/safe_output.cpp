#include "convert/safe_output.hpp"

#include "platform/platform_files.hpp"
#include "platform/temporary_file_guard.hpp"

#include <chrono>
#include <random>
#include <string_view>

namespace {

constexpr int name_attempts = 100;
constexpr char temporary_prefix[] = "~ksm";
constexpr char temporary_suffix[] = ".tmp";
constexpr std::size_t random_digits = 12;
constexpr char digits[] = "0123456789abcdef";

std::string directory_part(const std::string& name) {
    const std::size_t separator = name.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

std::string random_suffix(std::mt19937_64& generator) {
    std::string suffix(random_digits, '0');
    for (char& c : suffix) {
        c = digits[generator() % 16];
    }
    return suffix;
}

bool is_temporary_name(const char* name) {
    const std::string_view text = name;
    const std::size_t prefix = sizeof temporary_prefix - 1;
    const std::size_t suffix = sizeof temporary_suffix - 1;
    return text.size() == prefix + random_digits + suffix && text.starts_with(temporary_prefix) &&
           text.ends_with(temporary_suffix) &&
           text.find_first_not_of(digits, prefix) == prefix + random_digits;
}

} // namespace

Fault open_safe_output(SafeOutput& output, const char* final_name, std::FILE* input) {
    if (!resolve_links(final_name, output.final_name) ||
        is_same_file(input, output.final_name.c_str())) {
        output.final_name.clear();
        return Fault::cannot_write;
    }
    if (const Fault fault = check_replaceable(output.final_name.c_str()); fault != Fault::none) {
        output.final_name.clear();
        return fault;
    }
    const std::string directory = directory_part(output.final_name);
    // A run killed outright (SIGKILL, a power cut) leaves its temporary file; the next run in the
    // folder removes those that no live run holds.
    remove_abandoned_files(directory, is_temporary_name);
    std::random_device entropy;
    std::mt19937_64 generator(
        entropy() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        output.temporary_name =
            directory + temporary_prefix + random_suffix(generator) + temporary_suffix;
        output.file = create_guarded_file(output.temporary_name.c_str());
        if (output.file != nullptr) {
            return Fault::none;
        }
    }
    output.temporary_name.clear();
    return Fault::cannot_write;
}

bool write_safe_output(SafeOutput& output, const void* bytes, std::size_t byte_count) {
    return std::fwrite(bytes, byte_count, 1, output.file) == 1;
}

bool commit_safe_output(SafeOutput& output) {
    // Every byte is written before the mode is set: a write after it would clear the
    // set-user-ID and set-group-ID bits.
    if (std::fflush(output.file) != 0 ||
        !keep_attributes_of(output.file, output.final_name.c_str()) ||
        !flush_to_disk(output.file)) {
        return false;
    }
    const bool closed = std::fclose(output.file) == 0;
    output.file = nullptr;
    if (!closed || !replace_file(output.temporary_name.c_str(), output.final_name.c_str())) {
        return false;
    }
    guard_temporary_file(nullptr);
    output.temporary_name.clear();
    return true;
}

void discard_safe_output(SafeOutput& output) {
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    if (!output.temporary_name.empty()) {
        remove_guarded_temporary_file(output.temporary_name.c_str());
        output.temporary_name.clear();
    }
}
