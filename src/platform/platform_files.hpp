// The few file operations the standard library leaves out: exclusive creation, a check that an
// existing file may be replaced, a sync to the disk, and a rename that replaces a file.
#pragma once

#include "fault.hpp"

#include <cstdio>
#include <string>

// Opens `path` for binary reading; null when it cannot be read as a file that can be measured
// (a directory opens on POSIX systems but yields no bytes; a pipe or FIFO has no length and
// would block the open until a writer comes).
std::FILE* open_for_reading(const char* path);

// Sets `resolved` to `path` with every symbolic link in its last component followed, so the file
// it names is replaced in its own folder and the links keep pointing at it; `path` itself when
// it names no link, or on systems where links are left alone. False, as the kernel would refuse
// to follow them, for a link in a sticky world-writable folder that belongs neither to this user
// nor to the folder's owner (one planted by another user), and for a chain of more links than
// the kernel follows.
bool resolve_links(const char* path, std::string& resolved);

// True when `path` names the file `file` has open, under any of its names.
bool is_same_file(std::FILE* file, const char* path);

// Creates `path` for binary writing, failing when anything (a file, a link) already has that
// name. A file that is to replace another is readable by this user alone until the commit gives
// it the replaced file's mode; a new output gets at once what any new file gets in its folder
// (the umask, or the folder's default ACL). While it is open it is marked as in use (an advisory
// lock), so a person can tell a live run's file from a leftover. It may be removed while open.
// Returns null on failure.
std::FILE* create_new_file(const char* path, bool replacing);

// Fault::none when nothing has the name `path` (links already followed), or when what has it is
// a regular file that this process may write and replace (in a sticky folder, its own), in a
// folder where files may be renamed, with no mount over it. Devices, FIFOs and directories are
// refused without being opened for writing (cannot_write), and so is a name longer than the file
// system takes (name_too_long). Sets `checked_file` to a handle of the file found, kept until
// release_checked_file, or to -1 when there is none. Changes nothing on disk.
Fault check_replaceable(const char* path, int& checked_file);

// Closes the handle check_replaceable kept; -1 afterwards.
void release_checked_file(int& checked_file);

// Gives the open `file` the permission bits, ACL and user attributes, and where allowed the
// owner and group, of `checked_file`, the file that `name` named when it was checked. False,
// changing nothing under `name`, when `name` no longer names that file (or names anything now,
// when it named nothing). On Windows replace_file keeps the attributes instead.
bool keep_attributes_of(std::FILE* file, int checked_file, const char* name);

// Pushes the stream's buffered bytes to the system and the system's to the disk.
bool flush_to_disk(std::FILE* file);

// Renames `from`, which `file` holds open, to `to`, replacing a file that `to` names, makes the
// new name durable and closes `file`; the lock that marks a live run's file is held until the
// rename is done where the system allows renaming an open file.
bool replace_file(std::FILE* file, const char* from, const char* to);

// True when the last failed write, sync or rename ran out of space: a full disk, a quota or a
// file-size limit.
bool failed_for_lack_of_space();

// The name under which the system finds the file `typed` names: on Windows without the trailing
// dots and spaces of its last part, which the system drops; `typed` itself elsewhere.
std::string system_file_name(const char* typed);
