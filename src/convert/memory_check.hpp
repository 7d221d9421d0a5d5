#pragma once

#include <cstdint>

// A codec call that returns 0 either refused the sound or could not get memory for its image.
// True when a block of the image's size cannot be had now, so the user can be told that memory
// ran short rather than that the sound was refused.
bool memory_short_for(std::uint64_t image_bytes);
