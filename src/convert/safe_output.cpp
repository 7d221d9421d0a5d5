#include "convert/safe_output.hpp"

#include "platform/platform_files.hpp"
#include "platform/temporary_file_guard.hpp"

#include <chrono>
#include <random>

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

} // namespace

Fault open_safe_output(SafeOutput& output, const char* final_name, std::FILE* input) {
    if (!resolve_links(final_name, output.final_name) ||
        is_same_file(input, output.final_name.c_str())) {
        output.final_name.clear();
        return Fault::cannot_write;
    }
    if (const Fault fault = check_replaceable(output.final_name.c_str(), output.checked_file);
        fault != Fault::none) {
        output.final_name.clear();
        return fault;
    }
    // A run killed outright (SIGKILL, a power cut) leaves its temporary file, named so that a
    // person sees whose it is. Nothing removes such files by their names: a file of that name
    // may be anyone's, or a live run's that this one cannot see.
    const std::string directory = directory_part(output.final_name);
    const bool replacing = output.checked_file >= 0;
    std::random_device entropy;
    std::mt19937_64 generator(
        entropy() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        output.temporary_name =
            directory + temporary_prefix + random_suffix(generator) + temporary_suffix;
        output.file = create_guarded_file(output.temporary_name.c_str(), replacing);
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
        !keep_attributes_of(output.file, output.checked_file, output.final_name.c_str()) ||
        !flush_to_disk(output.file)) {
        return false;
    }
    std::FILE* file = output.file;
    output.file = nullptr;
    if (!replace_file(file, output.temporary_name.c_str(), output.final_name.c_str())) {
        return false;
    }
    guard_temporary_file(nullptr);
    output.temporary_name.clear();
    release_checked_file(output.checked_file);
    return true;
}

Fault output_failure_fault() {
    return failed_for_lack_of_space() ? Fault::write_failed : Fault::cannot_write;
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
    release_checked_file(output.checked_file);
}
