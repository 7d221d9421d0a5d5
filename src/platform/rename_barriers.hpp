// What can stop a rename that the permission bits allow, asked before a conversion so that it is
// refused at once instead of failing after all the work.
#pragma once

// True when the file or folder open as `fd` is append-only or immutable: such a file refuses
// being renamed over, such a folder every rename out of it. False where the system has no such
// flags or does not tell.
bool has_rename_barring_flags(int fd);

// True when the file open as `file` is mounted over its name in the folder open as `folder` (a
// bind mount): a rename over a mount point fails.
bool is_mounted_over(int file, int folder);
