// Output names are derived from the input name: its stem, a new extension, and a "_" when the
// result would name the input itself.
#pragma once

#include <cstddef>

// One file name as the command line delivered it (a byte string, no canonical form) and its
// terminating zero byte.
struct NameBuffer {
    static constexpr std::size_t max_bytes = 259;
    char text[max_bytes + 1] = {};
};

// Copies `name` into `buffer`; false when it is longer than the buffer holds.
bool set_name(NameBuffer& buffer, const char* name);

// The last '.' of the name's last path component (after the last '/' or '\'), or null when that
// component has none. A dot in a directory name is never an extension.
const char* find_extension(const char* name);

// Fills `output` with `input` up to its extension.
void derive_stem(NameBuffer& output, const NameBuffer& input);

// Appends `extension` (".adp", ".adx", ".wav"); false when the name would no longer fit.
bool append_extension(NameBuffer& output, const char* extension);

// Appends "_" when `output` equals `input` without regard to ASCII case, so the input is never
// overwritten; false when the name would no longer fit.
bool apply_collision_rule(NameBuffer& output, const NameBuffer& input);

// Stem, extension and collision rule together; false when the result does not fit.
bool derive_output_name(NameBuffer& output, const NameBuffer& input, const char* extension);

// The compressed output's extension waits for the wave header (".adp" mono, ".adx" otherwise),
// but either name must fit before anything is opened; true when both do.
bool compressed_output_names_fit(const NameBuffer& input);

bool equal_ignoring_ascii_case(const char* a, const char* b);
