/*
 * Builds output names in fixed buffers: derive_output_name copies the input up to its extension,
 * appends the new one, then adds "_" when the result equals the input ignoring ASCII case. Each
 * append checks the 259-byte limit first and leaves the buffer unchanged on failure.
 */
#include "convert/naming.hpp"

#include <cstring>

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool append(NameBuffer& buffer, const char* tail) {
    const std::size_t used = std::strlen(buffer.text);
    const std::size_t added = std::strlen(tail);
    // used + added <= 259 keeps the last byte for the terminator that memcpy copies with the tail.
    if (used + added > NameBuffer::max_bytes) {
        return false;
    }
    std::memcpy(buffer.text + used, tail, added + 1);
    return true;
}

} // namespace

bool set_name(NameBuffer& buffer, const char* name) {
    buffer = {};
    return append(buffer, name);
}

const char* find_extension(const char* name) {
    const char* dot = nullptr;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            dot = nullptr;
        } else if (*p == '.') {
            dot = p;
        }
    }
    return dot;
}

void derive_stem(NameBuffer& output, const NameBuffer& input) {
    const char* extension = find_extension(input.text);
    const std::size_t stem_bytes = extension != nullptr
                                       ? static_cast<std::size_t>(extension - input.text)
                                       : std::strlen(input.text);
    output = {};
    // The zeroed buffer terminates the stem: "dir.x/song.wav" gives "dir.x/song".
    std::memcpy(output.text, input.text, stem_bytes);
}

bool append_extension(NameBuffer& output, const char* extension) {
    return append(output, extension);
}

bool apply_collision_rule(NameBuffer& output, const NameBuffer& input) {
    return !equal_ignoring_ascii_case(output.text, input.text) || append(output, "_");
}

bool compressed_output_names_fit(const NameBuffer& input) {
    NameBuffer trial;
    // Input "a.ADP" makes "a.adp_", so each extension is tried with its own collision rule.
    return derive_output_name(trial, input, ".adp") && derive_output_name(trial, input, ".adx");
}

bool derive_output_name(NameBuffer& output, const NameBuffer& input, const char* extension) {
    derive_stem(output, input);
    return append_extension(output, extension) && apply_collision_rule(output, input);
}

bool equal_ignoring_ascii_case(const char* a, const char* b) {
    for (; *a != '\0' && ascii_lower(*a) == ascii_lower(*b); ++a, ++b) {
    }
    // The pair where the loop stopped decides, so a mere prefix is unequal.
    return ascii_lower(*a) == ascii_lower(*b);
}
