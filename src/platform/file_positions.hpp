// Positions in files of any size, on every platform.
#pragma once

#include <cstdint>
#include <cstdio>

// The length of an open file in bytes; its position is left where it was. 0 when the file
// cannot be measured (a pipe, say).
std::uint64_t file_length(std::FILE* file);

bool seek_to(std::FILE* file, std::uint64_t offset);
