/*
 * Builds file measurement and absolute seeks on the 64-bit tell and seek primitives.
 */
#include "platform/file_positions.hpp"

std::uint64_t file_length(std::FILE* file) {
    const std::int64_t position = tell_position(file);
    if (position < 0 || !seek_position(file, 0, SEEK_END)) {
        return 0;
    }
    const std::int64_t end = tell_position(file);
    seek_position(file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    // An offset above INT64_MAX would turn negative when cast, so it fails instead.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           seek_position(file, static_cast<std::int64_t>(offset), SEEK_SET);
}
