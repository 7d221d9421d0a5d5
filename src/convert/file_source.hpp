// A ByteSource over an open file: the tool reads its input through it.
#pragma once

#include "convert/wave_header_parser.hpp"

#include <cstdio>

// Reads `file` at any offset; its length is measured once, here. The file must stay open while
// the source is used, and its position is not kept.
ByteSource file_source(std::FILE* file);
