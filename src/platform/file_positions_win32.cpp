/*
 * Maps tell and seek onto the runtime's 64-bit _ftelli64 and _fseeki64.
 */
#include "platform/file_positions.hpp"

std::int64_t tell_position(std::FILE* file) {
    return _ftelli64(file);
}

bool seek_position(std::FILE* file, std::int64_t offset, int origin) {
    return _fseeki64(file, offset, origin) == 0;
}
