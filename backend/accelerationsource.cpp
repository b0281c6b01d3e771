// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "accelerationsource.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <time.h>

namespace {

// Not in every kernel's headers.
constexpr unsigned long ubifsSuperMagic = 0x24051905;
constexpr unsigned long zfsSuperMagic = 0x2fc12fc1;

} // namespace

// Decides by the file system's magic number. A type not listed and a failed fstatfs() both give
// false, so a caller such as IioAttributeReader::open() then assumes that reads may block.
bool isOnLocalFileSystem(int fd)
{
    struct statfs system;
    if (fstatfs(fd, &system) != 0)
        return false;
    // Unsigned, because where f_type is a signed 32-bit word a magic number with its top bit set,
    // such as Btrfs's 0x9123683E, would come out negative and match no case.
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

quint64 sampleTimestampUs()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds, the fraction cut off: 2 s and 1500 ns give 2000000 + 1.5, returned as
    // 2000001.
    return quint64(double(quint64(now.tv_sec) * 1000000ull) + double(now.tv_nsec) * 0.001);
}

// To be called right after the read that failed: another call in between could overwrite errno.
Acquisition::Outcome AccelerationSource::failedRead(int *error)
{
    *error = errno;
    return isNoDataYet(*error) ? Acquisition::Outcome::Nothing : Acquisition::Outcome::Failed;
}

PathFollower::Route AccelerationSource::route() const
{
    PathFollower::Route route = PathFollower::routeOf(m_path);
    if (route.namesSomething)
        route.entries += entriesBeneath();
    return route;
}

// One tick's reading. With `lookUp` the path is looked up first and a replaced file reopened
// before the read, so that the values come from the file the path names now.
Acquisition AccelerationSource::acquire(bool lookUp)
{
    Acquisition acquisition;
    if (lookUp) {
        acquisition.lookedUp = true;
        acquisition.route = route();
        if (acquisition.route.namesSomething)
            reopenIfReplaced();
    }
    quint64 sampledUs = 0;
    acquisition.outcome = read(&acquisition.asRead, &sampledUs, &acquisition.error);
    acquisition.completedUs = sampleTimestampUs();
    // A source that leaves sampledUs at 0 has no time of its own for the sample; the moment the
    // read ended stands in for it.
    acquisition.timestampUs = sampledUs != 0 ? sampledUs : acquisition.completedUs;
    if (acquisition.outcome == Acquisition::Outcome::Values) {
        // Both forms are kept: asRead as the source gave it, values after turned(). Earlier
        // samples of a burst get the same treatment below, so that a burst is never partly turned.
        acquisition.values = turned(acquisition.asRead);
        acquisition.countSize = countSize();
        if (m_deliversBursts) {
            acquisition.earlier = earlierSamples();
            for (Acquisition::Sample &sample : acquisition.earlier)
                sample.values = turned(sample.asRead);
        }
    }
    noteReadingMethod(&acquisition);
    return acquisition;
}

void AccelerationSource::setReadingMethod(const QByteArray &method)
{
    // The text and its flag change under one lock, so that no holder of the mutex sees one without
    // the other. The flag is set even if the method is the same as before.
    const QMutexLocker locker(&m_readingMethodMutex);
    m_readingMethod = method;
    m_readingMethodChanged = true;
}

QByteArray AccelerationSource::readingMethod() const
{
    const QMutexLocker locker(&m_readingMethodMutex);
    return m_readingMethod;
}
