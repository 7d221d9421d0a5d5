#include "platform/file_positions.hpp"

std::uint64_t file_length(std::FILE* file) {
    const auto position = _ftelli64(file);
    if (position < 0 || _fseeki64(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const auto end = _ftelli64(file);
    _fseeki64(file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}
