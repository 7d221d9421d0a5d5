// Positions in files of any size, on every platform.
#pragma once

#include <cstdint>
#include <cstdio>

// The length of an open file in bytes; its position is left where it was. 0 when the file
// cannot be measured (a pipe, say).
std::uint64_t file_length(std::FILE* file);

bool seek_to(std::FILE* file, std::uint64_t offset);

// Each platform provides these two, with 64-bit offsets; the functions above are built on them.

// The stream's position, or -1.
std::int64_t tell_position(std::FILE* file);

// Moves the stream to `offset` from `origin` (SEEK_SET, SEEK_END); false on failure.
bool seek_position(std::FILE* file, std::int64_t offset, int origin);
