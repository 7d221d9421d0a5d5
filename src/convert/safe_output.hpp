// The output is written to a new temporary file beside its final name and renamed over that
// name only once every byte is on the disk, so a failed run never leaves a short file behind or
// changes a file the user already had. A replaced file keeps its permission bits, ACL and user
// attributes (and owner and group where allowed), taken from the file that was checked; an
// output name that is a symbolic link has the file it points to replaced, in that file's own
// folder, so the link keeps working.
#pragma once

#include "fault.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

struct SafeOutput {
    std::string final_name; // links followed
    std::string temporary_name;
    std::FILE* file = nullptr; // the temporary file, open until it is committed or discarded
    int checked_file = -1;     // the file the final name named when checked; -1 for none
};

// Checks that `final_name` may be replaced and is not the open `input` under another name (a
// link, a hard link), and creates the temporary file in its directory, guarded against
// interruptions (see temporary_file_guard.hpp). Faults: name_too_long, when the name is longer
// than the file system takes; cannot_write.
Fault open_safe_output(SafeOutput& output, const char* final_name, std::FILE* input);

// Writes the bytes as one item; false when they were not all written.
bool write_safe_output(SafeOutput& output, const void* bytes, std::size_t byte_count);

// Gives the temporary file the attributes of the file it replaces, flushes and syncs it, renames
// it over the final name and closes it; false when any step fails, leaving the temporary file for
// discard_safe_output. The final name must still name what it named when it was checked.
bool commit_safe_output(SafeOutput& output);

// The fault of the write or commit that just failed: write_failed when the disk, a quota or a
// file-size limit ran out, cannot_write when the output was refused in any other way.
Fault output_failure_fault();

// Closes and removes an uncommitted temporary file and lets go of the checked one; does nothing
// after a commit.
void discard_safe_output(SafeOutput& output);
