/*
 * Measures a file's length and seeks to 64-bit offsets through each platform's wide seek and tell.
 */
#include "convert/file_positions.hpp"

#include <cstdint>

#if defined(_WIN32)
#define ksm_seek _fseeki64
#define ksm_tell _ftelli64
#else
#define ksm_seek fseeko
#define ksm_tell ftello
#endif

std::uint64_t file_length(std::FILE* file) {
    const auto position = ksm_tell(file);
    if (position < 0 || ksm_seek(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const auto end = ksm_tell(file);
    // Restores the position held before measuring, so a caller reading sequentially is not moved
    // to the end.
    ksm_seek(file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    using Offset = decltype(ksm_tell(file));
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           ksm_seek(file, static_cast<Offset>(offset), SEEK_SET) == 0;
}
