// A ByteSource over bytes in memory: the browser page reads its picked files through it, and the
// tests and the parser's fuzz target their inputs.
#pragma once

#include "convert/conversion_plan.hpp"
#include "convert/wave_header_parser.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct MemoryBytes {
    const std::uint8_t* bytes;
    std::size_t byte_count;
};

// `memory` must outlive the source's use.
inline ByteSource memory_source(MemoryBytes& memory) {
    const ReadAt read_memory = [](void* context, std::uint64_t offset, void* bytes,
                                  std::size_t byte_count) -> std::size_t {
        const MemoryBytes& from = *static_cast<const MemoryBytes*>(context);
        if (offset >= from.byte_count) {
            return 0;
        }
        const std::size_t available = from.byte_count - static_cast<std::size_t>(offset);
        const std::size_t copied = std::min(byte_count, available);
        std::memcpy(bytes, from.bytes + offset, copied);
        return copied;
    };
    return {read_memory, &memory, memory.byte_count};
}

// Opens `memory` as the input of a plan, whatever its name. `memory` must outlive the plan's use.
inline InputOpener memory_opener(MemoryBytes& memory) {
    const auto open_memory = [](void* context, const char*) {
        return memory_source(*static_cast<MemoryBytes*>(context));
    };
    return {open_memory, &memory};
}
