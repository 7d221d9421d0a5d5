/*
 * Maps tell and seek onto ftello and fseeko, whose off_t offsets the assert holds to 64 bits.
 */
#include "platform/file_positions.hpp"

#include <sys/types.h>

static_assert(sizeof(off_t) == sizeof(std::int64_t), "files beyond 2 GiB need 64-bit offsets");

std::int64_t tell_position(std::FILE* file) {
    return ftello(file);
}

bool seek_position(std::FILE* file, std::int64_t offset, int origin) {
    return fseeko(file, offset, origin) == 0;
}
