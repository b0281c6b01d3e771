// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Preloaded into a program, stands in for the kernel where a test bed cannot, through the C
// library's open, close and fstatfs:
// - a path that ends in $BUSY_NODE fails with EBUSY, as a device node does while another program
//   holds it;
// - a path that ends in $EXCLUSIVE_NODE opens once at a time, in all the programs of the test
//   bed, and fails with EBUSY while it is open, as an industrial-I/O node does (a lock on a file
//   in the test bed, which the kernel lets go with its program);
// - a node $GENERATED_NODES N (such as /dev/iio:device1) is an industrial-I/O node whose device
//   samples at $GENERATED_RATE Hz from the moment it is opened, and anew from each write of 1 to
//   its buffer/enable, stamps its scans on the raw monotonic clock as the kernel does, and keeps
//   them as the kernel's kfifo does, as umockdev's scripts (a pseudo-terminal holds 4 KiB)
//   cannot: the first buffer/length of them (as last written, or as its folder held it when the
//   node was opened) until they are read, dropping new ones while it is full, and none from
//   before an enable; scan k (counted from the opening) has x = 1000 N + 2k + 1, y = -k,
//   z = 1000 as le:s16, then 2 bytes of padding, and its timestamp on the raw monotonic clock as
//   le:s64, 16 bytes in all; it becomes readable, for poll and epoll, once as many scans wait as
//   the device's buffer/watermark last written says (1 before any write), as the kernel's node
//   does; with $GENERATED_READS, the reads that gave scans are counted, and the count appended
//   to that file as a line when the node is closed; with $GENERATED_STALL_MS, its first read that
//   gives scans takes that long, as a read in a stall of the machine; with $GENERATED_SECONDS,
//   its device samples that long after it began, then no more, as a chip that stops; with
//   $GENERATED_GAP_MS and $GENERATED_GAP_EVERY_MS, it gives no scans in the last part of every
//   such time, as a device that sends in batches;
//   with $GENERATED_FAILURE (EAGAIN, 0, EIO or ENODEV), once the program has had
//   $GENERATED_FAILURE_AFTER reads that gave scans of a device, its node stays readable and every
//   read of it fails so (0: it reads nothing), also opened anew, as a node whose device broke;
//   such reads are counted, and the count appended to $GENERATED_FAILED_READS when it closes;
// - a file opened under $SYSFS_FOLDER is on sysfs, as fstatfs tells it, and each write to it
//   takes $SYSFS_WRITE_MS, as a driver's that asks the chip;
// - while a device's buffer/enable holds 1, writes to its buffer/length, its buffer/watermark,
//   its channels' scan_elements/*_en and its trigger/current_trigger fail with EBUSY, as the
//   kernel refuses them (umockdev's plain files take anything);
// - with $FREQUENCY_STEP, a frequency written to a device's sampling_frequency is stored rounded
//   down to a multiple of that step, as a driver whose clock divides does (100 becomes 99.84
//   with a step of 0.32);
// - with $SCALE_PER_HZ, a frequency written to a device's sampling_frequency sets its
//   in_accel_scale to that frequency times $SCALE_PER_HZ, as drivers whose range goes with the
//   rate do.
// umockdev's own stand-ins share one buffer for the paths they translate, and its look-ups of a
// node read it after they let go of their lock: a thread that looks a node up while another
// looks a file up, as the sensor's thread and a reading thread do, makes it fail an assertion.
// Here its look-ups and opens take turns, and a node is looked up as umockdev would, without it.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <linux/magic.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int maxDescriptors = 4096;

std::mutex descriptorsMutex;
std::recursive_mutex testBedMutex;

// A node umockdev emulates is a link in its test bed to a pseudo-terminal, and its device number
// a link in dev/.node; looked up as umockdev does, straight from the kernel. False for any other
// path.
template<typename Status> bool lookUpEmulatedNode(const char *path, Status *status, bool follow)
{
    const char *testBed = std::getenv("UMOCKDEV_DIR");
    if (!testBed || !path || std::strncmp(path, "/dev/", 5) != 0)
        return false;
    char link[4096];
    char number[4096];
    if (std::strlen(testBed) + std::strlen(path) + 16 >= sizeof link)
        return false;
    std::strcpy(link, testBed);
    std::strcat(link, path);
    struct stat own;
    char target[16];
    if (syscall(SYS_newfstatat, AT_FDCWD, link, &own, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISLNK(own.st_mode)
        || syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target) < 5
        || std::strncmp(target, "/dev/", 5) != 0)
        return false;
    std::strcpy(number, testBed);
    std::strcat(number, "/dev/.node/");
    char *name = number + std::strlen(number);
    std::strcat(number, path + 5);
    for (char *c = name; *c; ++c)
        *c = *c == '/' ? '_' : *c;
    char majorMinor[32] = {};
    unsigned int major = 0;
    unsigned int minor = 0;
    if (syscall(SYS_readlinkat, AT_FDCWD, number, majorMinor, sizeof majorMinor - 1) <= 0
        || std::sscanf(majorMinor, "%u:%u", &major, &minor) != 2)
        return false;
    struct stat found = own;
    if (follow && syscall(SYS_newfstatat, AT_FDCWD, link, &found, 0) != 0)
        return false;
    std::memset(status, 0, sizeof *status);
    status->st_dev = found.st_dev;
    status->st_ino = found.st_ino;
    status->st_mode = S_IFCHR | (found.st_mode & ~S_IFMT);
    status->st_nlink = found.st_nlink;
    status->st_uid = found.st_uid;
    status->st_gid = found.st_gid;
    status->st_rdev = makedev(major, minor);
    status->st_size = found.st_size;
    status->st_blksize = found.st_blksize;
    status->st_blocks = found.st_blocks;
    status->st_atim = found.st_atim;
    status->st_mtim = found.st_mtim;
    status->st_ctim = found.st_ctim;
    return true;
}
// What each descriptor was opened as, a set of these; 0 for nothing of ours.
enum Kind : unsigned char { Other = 0, Exclusive = 1, OnSysfs = 2, Generated = 4 };
unsigned char descriptors[maxDescriptors];
// For each generated node: when its device began to sample (its opening, or its buffer's enable
// since), and the scans its kfifo holds, by their number (since the opening) and stamp.
struct Generator
{
    long long startNs = 0;
    // Scans sampled before the start, and since then, those offered to the kfifo.
    long long sampledBefore = 0;
    long long offered = 0;
    std::deque<std::pair<long long, long long>> held;
    int first = 0;
    int device = -1;
    long long reads = 0;
    long long failedReads = 0;
};
Generator generators[maxDescriptors];
// For an exclusive node's descriptor, the one that holds its lock.
int exclusiveLocks[maxDescriptors];
// The watermark last written, by the device's number.
constexpr int maxDevices = 64;
int watermarks[maxDevices];
// The buffer/length last written, or read when a node was opened, by the device's number.
int lengths[maxDevices];
// The reads of each device's node that gave scans, in the program.
long long goodReads[maxDevices];

bool endsIn(const char *path, const char *variable)
{
    const char *end = std::getenv(variable);
    if (!end || !*end || !path)
        return false;
    const size_t length = std::strlen(path);
    const size_t endLength = std::strlen(end);
    return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
}

bool beginsWith(const char *path, const char *variable)
{
    const char *begin = std::getenv(variable);
    return begin && *begin && path && std::strncmp(path, begin, std::strlen(begin)) == 0;
}

template<typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Whether the path, or a link on its way as udev's to a node, matches: within 8 links. (umockdev
// makes its nodes links to pseudo-terminals: they are followed no further than the node.)
template<typename Match> bool anyHop(const char *path, Match match)
{
    char current[4096];
    if (!path || std::strlen(path) >= sizeof current)
        return false;
    std::strcpy(current, path);
    for (int hop = 0; hop < 8; ++hop) {
        if (match(current))
            return true;
        char target[4096];
        const ssize_t length = next<ssize_t (*)(const char *, char *, size_t)>("readlink")(
            current, target, sizeof target - 1);
        if (length <= 0)
            return false;
        target[length] = '\0';
        char *slash = std::strrchr(current, '/');
        if (target[0] == '/' || !slash) {
            std::strcpy(current, target);
        } else if (size_t(slash + 1 - current) + size_t(length) < sizeof current) {
            std::strcpy(slash + 1, target);
        } else {
            return false;
        }
    }
    return false;
}

// The node that ends in the variable's value itself, or a link to it.
bool namesNode(const char *path, const char *variable)
{
    return anyHop(path, [variable](const char *hop) { return endsIn(hop, variable); });
}

// For a node that begins with $GENERATED_NODES followed by its number N, such as
// /dev/iio:device1, or a link to it: N; -1 for any other path.
int generatedNumber(const char *path)
{
    const char *nodes = std::getenv("GENERATED_NODES");
    if (!nodes || !*nodes)
        return -1;
    int number = -1;
    anyHop(path, [nodes, &number](const char *hop) {
        const size_t length = std::strlen(nodes);
        if (std::strncmp(hop, nodes, length) != 0 || hop[length] < '0' || hop[length] > '9')
            return false;
        number = std::atoi(hop + length);
        return true;
    });
    return number;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
}

using VariadicOpen = int (*)(const char *, int, ...);
using CheckedOpen = int (*)(const char *, int);

long long rawMonotonicNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// `path` without `end`, where it ends in it; empty otherwise.
std::string folderBefore(const std::string &path, const char *end)
{
    const size_t length = std::strlen(end);
    if (path.size() <= length || path.compare(path.size() - length, length, end) != 0)
        return std::string();
    return path.substr(0, path.size() - length);
}

// The device folder of an attribute that the kernel locks while the buffer is enabled; empty for
// any other file.
std::string lockedAttributeFolder(const std::string &path)
{
    for (const char *locked :
         { "/buffer/length", "/buffer/watermark", "/trigger/current_trigger" }) {
        if (const std::string folder = folderBefore(path, locked); !folder.empty())
            return folder;
    }
    const size_t channels = path.rfind("/scan_elements/");
    if (channels != std::string::npos && !folderBefore(path, "_en").empty())
        return path.substr(0, channels);
    return std::string();
}

// Straight from the kernel, past umockdev's and these stand-ins: the file an open descriptor is.
std::string pathOf(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const long length = syscall(SYS_readlinkat, AT_FDCWD, link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

bool lockedWhileEnabled(const std::string &path)
{
    const std::string folder = lockedAttributeFolder(path);
    if (folder.empty())
        return false;
    const std::string enable = folder + "/buffer/enable";
    const int enableFd = int(syscall(SYS_openat, AT_FDCWD, enable.c_str(), O_RDONLY | O_CLOEXEC));
    if (enableFd < 0)
        return false;
    char value = 0;
    const long got = syscall(SYS_read, enableFd, &value, 1);
    syscall(SYS_close, enableFd);
    return got == 1 && value == '1';
}

// The frequency as the driver stores it: rounded down to $FREQUENCY_STEP; empty where the write
// is stored as it is.
std::string roundedFrequency(const std::string &path, const void *data, size_t size)
{
    const char *step = std::getenv("FREQUENCY_STEP");
    if (!step || !*step || folderBefore(path, "/sampling_frequency").empty())
        return std::string();
    const double hz = std::atof(std::string(static_cast<const char *>(data), size).c_str());
    const double each = std::atof(step);
    char rounded[64];
    const int length = std::snprintf(rounded, sizeof rounded, "%.6f\n",
                                     each > 0 ? std::floor(hz / each + 1e-9) * each : hz);
    return std::string(rounded, size_t(length));
}

void scaleWithFrequency(const std::string &path, const void *data, size_t size)
{
    const char *perHz = std::getenv("SCALE_PER_HZ");
    if (!perHz || !*perHz)
        return;
    const std::string folder = folderBefore(path, "/sampling_frequency");
    if (folder.empty())
        return;
    const double hz = std::atof(std::string(static_cast<const char *>(data), size).c_str());
    char scale[64];
    const int length = std::snprintf(scale, sizeof scale, "%.9f\n", hz * std::atof(perHz));
    const std::string scalePath = folder + "/in_accel_scale";
    const int scaleFd
        = int(syscall(SYS_openat, AT_FDCWD, scalePath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (scaleFd < 0)
        return;
    syscall(SYS_write, scaleFd, scale, size_t(length));
    syscall(SYS_close, scaleFd);
}

// With GENERATED_RATE "follow", each device samples at its sampling_frequency: as last written, or
// as its folder held it when a node was opened.
double frequencies[maxDevices];

bool followsFrequency()
{
    const char *rateText = std::getenv("GENERATED_RATE");
    return rateText && std::strcmp(rateText, "follow") == 0;
}

long long generatedPeriodNs(const Generator &generator)
{
    const char *rateText = std::getenv("GENERATED_RATE");
    const double rate = followsFrequency() && generator.device >= 0 && generator.device < maxDevices
        ? frequencies[generator.device]
        : rateText ? std::atof(rateText)
                   : 100;
    return (long long)(1e9 / (rate > 0 ? rate : 100));
}

// How many scans a device samples after its node is opened.
long long generatedLimit(const Generator &generator)
{
    const char *seconds = std::getenv("GENERATED_SECONDS");
    return seconds && *seconds
        ? (long long)(std::atof(seconds) * 1e9 / generatedPeriodNs(generator))
        : std::numeric_limits<long long>::max();
}

// Where a device's attribute (such as "/buffer/watermark") is written, the device's number; -1 for
// any other file.
int attributeDevice(const std::string &path, const char *attribute)
{
    const size_t device = path.rfind("/iio:device");
    if (folderBefore(path, attribute).empty() || device == std::string::npos)
        return -1;
    const int number = std::atoi(path.c_str() + device + std::strlen("/iio:device"));
    return number >= 0 && number < maxDevices ? number : -1;
}

// A device's attribute as its folder holds it, through umockdev; empty where it cannot be read.
std::string attributeInFolder(int device, const char *attribute)
{
    const std::string path
        = "/sys/bus/iio/devices/iio:device" + std::to_string(device) + "/" + attribute;
    const int fd = next<VariadicOpen>("open")(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char text[32] = {};
    syscall(SYS_read, fd, text, sizeof text - 1);
    syscall(SYS_close, fd);
    return text;
}

// Whether a scan this long after the device began falls in one of its gaps: the last
// $GENERATED_GAP_MS of every $GENERATED_GAP_EVERY_MS, as a device that sends in batches.
bool inGap(long long sinceStartNs)
{
    const char *gap = std::getenv("GENERATED_GAP_MS");
    const char *every = std::getenv("GENERATED_GAP_EVERY_MS");
    if (!gap || !*gap || !every || !*every || std::atoll(every) <= 0)
        return false;
    const long long everyNs = std::atoll(every) * 1000000;
    return sinceStartNs % everyNs >= everyNs - std::atoll(gap) * 1000000;
}

// What the kfifo holds up to now: it takes the scans sampled since, in order, while it has room,
// and drops the rest, as iio_store_to_kfifo does.
void sampleGenerated(Generator *generator)
{
    const long long periodNs = generatedPeriodNs(*generator);
    const long long sampled
        = std::min(generatedLimit(*generator), (rawMonotonicNs() - generator->startNs) / periodNs);
    const size_t length = size_t(std::max(
        1,
        generator->device >= 0 && generator->device < maxDevices ? lengths[generator->device] : 1));
    while (generator->offered < sampled && generator->held.size() < length) {
        const long long k = generator->offered++;
        if (!inGap((k + 1) * periodNs))
            generator->held.emplace_back(generator->sampledBefore + k,
                                         generator->startNs + (k + 1) * periodNs);
    }
    generator->offered = std::max(generator->offered, sampled);
}

// Readable once the scans of the device's watermark wait: the timer fires when the last of them
// is sampled, past any gap (the raw monotonic clock and the monotonic one keep the same pace).
void armGenerated(int fd, const Generator &generator)
{
    const int watermark = generator.device >= 0 && generator.device < maxDevices
        ? std::max(1, watermarks[generator.device])
        : 1;
    const long long periodNs = generatedPeriodNs(generator);
    const long long limit = generatedLimit(generator);
    long long missing = watermark - (long long)(generator.held.size());
    long long last = generator.offered;
    // Ten minutes of gaps at most: a device that stopped sampling never makes its node readable
    // again.
    const long long searchEnd = std::min(limit, last + 600000000000LL / periodNs);
    while (missing > 0 && last < searchEnd)
        missing -= inGap(++last * periodNs) ? 0 : 1;
    struct itimerspec due
    {
    };
    if (missing > 0) {
        timerfd_settime(fd, 0, &due, nullptr);
        return;
    }
    const long long dueNs = last == generator.offered ? 0 : generator.startNs + last * periodNs;
    const long long delayNs = std::max(1LL, dueNs - rawMonotonicNs());
    due.it_value.tv_sec = time_t(delayNs / 1000000000);
    due.it_value.tv_nsec = long(delayNs % 1000000000);
    timerfd_settime(fd, 0, &due, nullptr);
}

// The device's generators sampling anew from now, at `frequency` where it is above 0: with an
// empty kfifo where its buffer is enabled anew, with what it holds where its frequency changed.
void restartGenerated(int device, bool emptied, double frequency = 0)
{
    for (int fd = 0; fd < maxDescriptors; ++fd) {
        Generator &generator = generators[fd];
        if (!(descriptors[fd] & Generated) || generator.device != device)
            continue;
        sampleGenerated(&generator);
        generator.sampledBefore += generator.offered;
        generator.offered = 0;
        if (emptied)
            generator.held.clear();
        generator.startNs = rawMonotonicNs();
    }
    if (frequency > 0)
        frequencies[device] = frequency;
    for (int fd = 0; fd < maxDescriptors; ++fd) {
        if ((descriptors[fd] & Generated) && generators[fd].device == device)
            armGenerated(fd, generators[fd]);
    }
}

void appendCount(const char *variable, long long count)
{
    const char *file = std::getenv(variable);
    if (!file || !*file)
        return;
    const int fd
        = int(syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd < 0)
        return;
    const std::string line = std::to_string(count) + '\n';
    syscall(SYS_write, fd, line.c_str(), line.size());
    syscall(SYS_close, fd);
}

void countReads(const Generator &generator)
{
    appendCount("GENERATED_READS", generator.reads);
    appendCount("GENERATED_FAILED_READS", generator.failedReads);
}

// How a read of a broken device's node fails: the errno, 0 for a read of nothing, or -1 while it
// works.
int generatedFailure(const Generator &generator)
{
    const char *failure = std::getenv("GENERATED_FAILURE");
    const char *after = std::getenv("GENERATED_FAILURE_AFTER");
    if (!failure || !*failure || generator.device < 0 || generator.device >= maxDevices
        || goodReads[generator.device] < (after ? std::atoll(after) : 0))
        return -1;
    return std::strcmp(failure, "EAGAIN") == 0 ? EAGAIN
        : std::strcmp(failure, "EIO") == 0     ? EIO
        : std::strcmp(failure, "ENODEV") == 0  ? ENODEV
                                               : 0;
}

// The scans sampled since the last read, as many as fit.
ssize_t generatedScans(int fd, Generator *generator, unsigned char *buffer, size_t size)
{
    if (const int failure = generatedFailure(*generator); failure >= 0) {
        // Readable from now on, as the broken node stays.
        struct itimerspec now
        {
        };
        now.it_value.tv_nsec = 1;
        timerfd_settime(fd, 0, &now, nullptr);
        ++generator->failedReads;
        errno = failure;
        return failure == 0 ? 0 : -1;
    }
    sampleGenerated(generator);
    const long long count
        = std::min<long long>((long long)(generator->held.size()), (long long)(size / 16));
    if (count <= 0) {
        armGenerated(fd, *generator);
        errno = EAGAIN;
        return -1;
    }
    for (long long i = 0; i < count; ++i) {
        const auto [k, timestamp] = generator->held.front();
        generator->held.pop_front();
        const short axes[3] = { short(generator->first + 2 * k + 1), short(-k), 1000 };
        unsigned char *scan = buffer + i * 16;
        std::memcpy(scan, axes, sizeof axes);
        scan[6] = scan[7] = 0;
        std::memcpy(scan + 8, &timestamp, sizeof timestamp);
    }
    if (generator->reads == 0) {
        if (const char *stall = std::getenv("GENERATED_STALL_MS"); stall && *stall)
            usleep(useconds_t(std::atoi(stall)) * 1000);
    }
    ++generator->reads;
    if (generator->device >= 0 && generator->device < maxDevices)
        ++goodReads[generator->device];
    armGenerated(fd, *generator);
    return ssize_t(count * 16);
}

// The exclusive node's lock, taken: its descriptor, or -1 while another opener holds it.
int takeExclusiveLock()
{
    const char *testBed = std::getenv("UMOCKDEV_DIR");
    const std::string path = std::string(testBed && *testBed ? testBed : "/tmp")
        + "/.exclusive-node-" + std::to_string(getuid());
    const int fd
        = int(syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        syscall(SYS_close, fd);
        return -1;
    }
    return fd;
}

// The C library's function of that name and type, unless the kernel would refuse.
template<typename Function, typename... Arguments>
int openAsTheKernel(const char *name, const char *path, Arguments... arguments)
{
    if (endsIn(path, "BUSY_NODE")) {
        errno = EBUSY;
        return -1;
    }
    // Following the path's links is a look-up of umockdev's like any other.
    const std::lock_guard<std::recursive_mutex> turn(testBedMutex);
    const bool exclusive = namesNode(path, "EXCLUSIVE_NODE");
    const std::lock_guard<std::mutex> locker(descriptorsMutex);
    const int lock = exclusive ? takeExclusiveLock() : -1;
    if (exclusive && lock < 0) {
        errno = EBUSY;
        return -1;
    }
    int fd = -1;
    if (const int number = generatedNumber(path); number >= 0) {
        fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd >= 0 && fd < maxDescriptors) {
            descriptors[fd] = Generated | (exclusive ? Exclusive : Other);
            generators[fd] = Generator();
            generators[fd].startNs = rawMonotonicNs();
            generators[fd].first = 1000 * number;
            generators[fd].device = number < maxDevices ? number : -1;
            if (number < maxDevices) {
                lengths[number]
                    = std::max(1, std::atoi(attributeInFolder(number, "buffer/length").c_str()));
                frequencies[number]
                    = std::atof(attributeInFolder(number, "sampling_frequency").c_str());
            }
            armGenerated(fd, generators[fd]);
        }
    } else {
        fd = next<Function>(name)(path, arguments...);
        if (fd >= 0 && fd < maxDescriptors) {
            descriptors[fd] = exclusive            ? Exclusive
                : beginsWith(path, "SYSFS_FOLDER") ? OnSysfs
                                                   : Other;
        }
    }
    if (exclusive) {
        if (fd >= 0 && fd < maxDescriptors) {
            exclusiveLocks[fd] = lock;
        } else {
            syscall(SYS_close, lock);
        }
    }
    return fd;
}

// umockdev's function of that name and type, and nothing else of it meanwhile.
template<typename Result, typename... Arguments>
Result inTurn(const char *name, Arguments... arguments)
{
    const std::lock_guard<std::recursive_mutex> turn(testBedMutex);
    return next<Result (*)(Arguments...)>(name)(arguments...);
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAsTheKernel<VariadicOpen>("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAsTheKernel<VariadicOpen>("open64", path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    return openAsTheKernel<CheckedOpen>("__open_2", path, flags);
}

int __open64_2(const char *path, int flags)
{
    return openAsTheKernel<CheckedOpen>("__open64_2", path, flags);
}

int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return inTurn<int>("openat", folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return inTurn<int>("openat64", folder, path, flags, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    return inTurn<FILE *>("fopen", path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    return inTurn<FILE *>("fopen64", path, mode);
}

int stat(const char *path, struct stat *status)
{
    if (lookUpEmulatedNode(path, status, true))
        return 0;
    return inTurn<int>("stat", path, status);
}

int stat64(const char *path, struct stat64 *status)
{
    if (lookUpEmulatedNode(path, status, true))
        return 0;
    return inTurn<int>("stat64", path, status);
}

int lstat(const char *path, struct stat *status)
{
    if (lookUpEmulatedNode(path, status, false))
        return 0;
    return inTurn<int>("lstat", path, status);
}

int lstat64(const char *path, struct stat64 *status)
{
    if (lookUpEmulatedNode(path, status, false))
        return 0;
    return inTurn<int>("lstat64", path, status);
}

int fstatat(int folder, const char *path, struct stat *status, int flags)
{
    return inTurn<int>("fstatat", folder, path, status, flags);
}

int fstatat64(int folder, const char *path, struct stat64 *status, int flags)
{
    return inTurn<int>("fstatat64", folder, path, status, flags);
}

int statx(int folder, const char *path, int flags, unsigned int mask, struct statx *status)
{
    return inTurn<int>("statx", folder, path, flags, mask, status);
}

int access(const char *path, int mode)
{
    return inTurn<int>("access", path, mode);
}

ssize_t readlink(const char *path, char *target, size_t size)
{
    return inTurn<ssize_t>("readlink", path, target, size);
}

ssize_t readlinkat(int folder, const char *path, char *target, size_t size)
{
    return inTurn<ssize_t>("readlinkat", folder, path, target, size);
}

int isatty(int fd)
{
    return inTurn<int>("isatty", fd);
}

// As a settings record's folder is made.
int mkdir(const char *path, mode_t mode)
{
    return inTurn<int>("mkdir", path, mode);
}

int chmod(const char *path, mode_t mode)
{
    return inTurn<int>("chmod", path, mode);
}

char *realpath(const char *path, char *resolved)
{
    return inTurn<char *>("realpath", path, resolved);
}

char *__realpath_chk(const char *path, char *resolved, size_t size)
{
    return inTurn<char *>("__realpath_chk", path, resolved, size);
}

int inotify_add_watch(int fd, const char *path, uint32_t mask)
{
    return inTurn<int>("inotify_add_watch", fd, path, mask);
}

int statfs(const char *path, struct statfs *status)
{
    return inTurn<int>("statfs", path, status);
}

int statfs64(const char *path, struct statfs64 *status)
{
    return inTurn<int>("statfs64", path, status);
}

char *canonicalize_file_name(const char *path)
{
    return inTurn<char *>("canonicalize_file_name", path);
}

DIR *opendir(const char *path)
{
    return inTurn<DIR *>("opendir", path);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    {
        const std::lock_guard<std::mutex> locker(descriptorsMutex);
        if (fd >= 0 && fd < maxDescriptors && (descriptors[fd] & Generated))
            return generatedScans(fd, &generators[fd], static_cast<unsigned char *>(buffer), size);
    }
    return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buffer, size);
}

ssize_t write(int fd, const void *data, size_t size)
{
    bool onSysfs = false;
    {
        const std::lock_guard<std::mutex> locker(descriptorsMutex);
        onSysfs = fd >= 0 && fd < maxDescriptors && (descriptors[fd] & OnSysfs);
    }
    const std::string path = pathOf(fd);
    if (lockedWhileEnabled(path)) {
        errno = EBUSY;
        return -1;
    }
    const char *delay = std::getenv("SYSFS_WRITE_MS");
    if (onSysfs && delay && *delay)
        usleep(useconds_t(std::atoi(delay)) * 1000);
    const std::string rounded = roundedFrequency(path, data, size);
    const std::string stored
        = rounded.empty() ? std::string(static_cast<const char *>(data), size) : rounded;
    const ssize_t written
        = next<ssize_t (*)(int, const void *, size_t)>("write")(fd, stored.data(), stored.size());
    if (written > 0) {
        scaleWithFrequency(path, stored.data(), stored.size());
        const int value = std::atoi(stored.c_str());
        const std::lock_guard<std::mutex> locker(descriptorsMutex);
        if (const int device = attributeDevice(path, "/buffer/watermark"); device >= 0)
            watermarks[device] = value;
        if (const int device = attributeDevice(path, "/buffer/length"); device >= 0)
            lengths[device] = value;
        if (const int device = attributeDevice(path, "/buffer/enable"); device >= 0 && value == 1)
            restartGenerated(device, true);
        if (const int device = attributeDevice(path, "/sampling_frequency");
            device >= 0 && followsFrequency())
            restartGenerated(device, false, std::atof(stored.c_str()));
    }
    return written == ssize_t(stored.size()) ? ssize_t(size) : written;
}

int close(int fd)
{
    {
        const std::lock_guard<std::mutex> locker(descriptorsMutex);
        if (fd >= 0 && fd < maxDescriptors) {
            if (descriptors[fd] & Exclusive)
                syscall(SYS_close, exclusiveLocks[fd]);
            if (descriptors[fd] & Generated)
                countReads(generators[fd]);
            descriptors[fd] = Other;
        }
    }
    return next<int (*)(int)>("close")(fd);
}

int fstatfs(int fd, struct statfs *buffer)
{
    const int result = inTurn<int>("fstatfs", fd, buffer);
    const std::lock_guard<std::mutex> locker(descriptorsMutex);
    if (result == 0 && fd >= 0 && fd < maxDescriptors && (descriptors[fd] & OnSysfs))
        buffer->f_type = SYSFS_MAGIC;
    return result;
}

int fstatfs64(int fd, struct statfs64 *buffer)
{
    const int result = inTurn<int>("fstatfs64", fd, buffer);
    const std::lock_guard<std::mutex> locker(descriptorsMutex);
    if (result == 0 && fd >= 0 && fd < maxDescriptors && (descriptors[fd] & OnSysfs))
        buffer->f_type = SYSFS_MAGIC;
    return result;
}

} // extern "C"
