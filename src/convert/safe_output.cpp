#include "convert/safe_output.hpp"

#include "platform/temporary_file_guard.hpp"
#include "platform/platform_files.hpp"

#include <chrono>
#include <random>

namespace {

constexpr int kNameAttempts = 100;

std::string directory_part(const std::string& name) {
    const std::size_t separator = name.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

std::string random_suffix(std::mt19937_64& generator) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    for (char& c : suffix) {
        c = kDigits[generator() % 16];
    }
    return suffix;
}

} // namespace

bool open_safe_output(SafeOutput& output, const char* final_name) {
    output.final_name = resolve_links(final_name);
    if (!writable_or_absent(output.final_name.c_str())) {
        output.final_name.clear();
        return false;
    }
    const std::string directory = directory_part(output.final_name);
    std::random_device entropy;
    std::mt19937_64 generator(
        entropy() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        output.temporary_name = directory + "~ksm" + random_suffix(generator) + ".tmp";
        output.file = create_guarded_file(output.temporary_name.c_str());
        if (output.file != nullptr) {
            return true;
        }
    }
    output.temporary_name.clear();
    return false;
}

bool write_safe_output(SafeOutput& output, const void* bytes, std::size_t byte_count) {
    return std::fwrite(bytes, byte_count, 1, output.file) == 1;
}

bool commit_safe_output(SafeOutput& output) {
    if (!keep_attributes_of(output.file, output.final_name.c_str()) ||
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
        guard_temporary_file(nullptr);
        std::remove(output.temporary_name.c_str());
        output.temporary_name.clear();
    }
}
