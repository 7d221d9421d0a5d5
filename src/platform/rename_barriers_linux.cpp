#include "platform/rename_barriers.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

bool has_rename_barring_flags(int fd) {
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool is_mounted_over(int file, int folder) {
    // A bind mount of a file from the same file system keeps its device number: only the mount
    // IDs tell it apart. Older kernels have none to give, and then the devices are compared.
    struct statx file_status;
    struct statx folder_status;
    if (statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &file_status) == 0 &&
        statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder_status) == 0 &&
        (file_status.stx_mask & folder_status.stx_mask & STATX_MNT_ID) != 0) {
        return file_status.stx_mnt_id != folder_status.stx_mnt_id;
    }
    struct stat file_device;
    struct stat folder_device;
    return fstat(file, &file_device) != 0 || fstat(folder, &folder_device) != 0 ||
           file_device.st_dev != folder_device.st_dev;
}
