/*
 * Adapts an open file to a ByteSource: each read seeks to its offset first and returns 0 when
 * seeking fails.
 */
#include "convert/file_source.hpp"

#include "platform/file_positions.hpp"

namespace {

std::size_t read_file_at(void* context, std::uint64_t offset, void* bytes, std::size_t byte_count) {
    std::FILE* file = static_cast<std::FILE*>(context);
    return seek_to(file, offset) ? std::fread(bytes, 1, byte_count, file) : 0;
}

} // namespace

ByteSource file_source(std::FILE* file) {
    return {read_file_at, file, file_length(file)};
}
