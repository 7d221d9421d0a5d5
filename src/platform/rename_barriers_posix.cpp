/*
 * Reports no rename-barring flags; a file counts as mounted over when either stat fails or its
 * device differs.
 */
#include "platform/rename_barriers.hpp"

#include <sys/stat.h>

bool has_rename_barring_flags(int) {
    return false;
}

bool is_mounted_over(int file, int folder) {
    struct stat file_device;
    struct stat folder_device;
    return fstat(file, &file_device) != 0 || fstat(folder, &folder_device) != 0 ||
           file_device.st_dev != folder_device.st_dev;
}
