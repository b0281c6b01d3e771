// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "source/localfilesystem.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace {

// Not in every kernel's headers.
constexpr unsigned long ubifsSuperMagic = 0x24051905;
constexpr unsigned long zfsSuperMagic = 0x2fc12fc1;

} // namespace

bool isOnLocalFileSystem(int fd)
{
    struct statfs system;
    // A failed query counts as not local, so the caller expects reads that may wait.
    if (fstatfs(fd, &system) != 0)
        return false;
    // Where f_type is a signed 32-bit word, a magic with its top bit set, such as 0x9123683E,
    // comes out negative; the cast makes it equal to its constant again.
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case JFFS2_SUPER_MAGIC:
    case ubifsSuperMagic:
    case zfsSuperMagic:
    case EROFS_SUPER_MAGIC_V1:
        return true;
    default:
        return false;
    }
}
