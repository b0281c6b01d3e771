// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiodevice.h"

#include "iio/device/iioattribute.h"
#include "iio/maths/iiovalue.h"
#include "watching/pathfollower.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Turns a path into a sysfs folder and answers questions about it by probing which attribute files
// exist and reading their text. named() finds the folder through folderOf(), and the rest builds
// on path(), has(), text() and firstPresent(), so an absent attribute comes out as an empty name
// rather than an error. Nothing is cached: asking twice reads the file system twice, and the
// answers can differ if a setting changed in between. bufferObstacle(), attributesTheBufferNeeds()
// and attributesWritten() serve whoever sets the buffer up, and isValidValue() has a rule for each
// name that attributesWritten() can list.
constexpr char IioDevice::axes[3];

IioDevice IioDevice::named(const QByteArray &path)
{
    IioDevice device(folderOf(path));
    struct stat status;
    // stat() follows links, so a udev link to the node counts as the node. A folder, or a path
    // that leads nowhere, leaves this false.
    device.m_namedByNode = stat(path.constData(), &status) == 0 && S_ISCHR(status.st_mode);
    return device;
}

QByteArray IioDevice::folderOf(const QByteArray &path)
{
    // Through any links, resolved one by one as the kernel does (and as test beds that stand in
    // for /dev can follow): udev names a device by a link to its node.
    const PathFollower::Route route = PathFollower::routeOf(path);
    struct stat status;
    if (!route.namesSomething || stat(route.named.constData(), &status) != 0)
        return QByteArray();
    // The path as given, links and all; realFolder() is what resolves it.
    if (S_ISDIR(status.st_mode))
        return path;
    if (!S_ISCHR(status.st_mode))
        return QByteArray();
    // st_rdev is the number the node stands for, where st_dev would be that of the file system
    // holding it. A node numbered 240:0 gives /sys/dev/char/240:0.
    return "/sys/dev/char/" + QByteArray::number(major(status.st_rdev)) + ':'
        + QByteArray::number(minor(status.st_rdev));
}

QByteArray IioDevice::realFolder() const
{
    return QFile::encodeName(QFileInfo(QFile::decodeName(m_folder)).canonicalFilePath());
}

bool IioDevice::has(const QByteArray &attribute) const
{
    struct stat status;
    return lstat(path(attribute).constData(), &status) == 0;
}

QByteArray IioDevice::firstPresent(const QByteArrayList &names) const
{
    // The order of the names is the order of preference.
    for (const QByteArray &name : names) {
        if (has(name))
            return name;
    }
    return QByteArray();
}

QByteArray IioDevice::text(const QByteArray &attribute) const
{
    QByteArray content;
    readIioAttribute(path(attribute), &content);
    // Trimming makes a value of nothing but a line feed, as with an unset trigger, look the same
    // as no value, which the trigger checks below rely on.
    return content.trimmed();
}

bool IioDevice::isAccelerometer() const
{
    // Without this, path() would make "/in_accel_x_raw" of an empty folder and the search would go
    // on in the root folder.
    if (m_folder.isEmpty())
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!has(raw(axis)))
            return false;
    }
    return true;
}

QByteArray IioDevice::node(const QByteArray &nodesFolder) const
{
    const QByteArrayList number = text("dev").split(':');
    // An unreadable dev attribute gives a list of one empty item, so this also keeps number[1]
    // below within bounds.
    if (number.size() != 2)
        return QByteArray();
    // Longer than an attribute can be: read whole.
    QFile uevent(QFile::decodeName(path("uevent")));
    QByteArray name;
    if (uevent.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : uevent.readAll().split('\n')) {
            if (line.startsWith("DEVNAME=")) {
                // Eight characters are "DEVNAME=". Only what follows the last slash is kept;
                // without a slash lastIndexOf() gives -1, and the whole name stays.
                const QByteArray devName = line.mid(8);
                name = devName.mid(devName.lastIndexOf('/') + 1);
            }
        }
    }
    const QByteArray node = nodesFolder + '/' + name;
    struct stat status;
    // The name alone is not enough: in another nodes folder it could belong to a different device,
    // so the node's number must also equal the one in dev.
    if (name.isEmpty() || stat(node.constData(), &status) != 0 || !S_ISCHR(status.st_mode)
        || status.st_rdev != makedev(number[0].toUInt(), number[1].toUInt()))
        return QByteArray();
    return node;
}

QByteArray IioDevice::scale(int axis) const
{
    // For axis 1 this tries in_accel_y_scale, in_accel_scale and then scale.
    return firstPresent({ axisChannel(axis) + "_scale", QByteArrayLiteral("in_accel_scale"),
                          QByteArrayLiteral("scale") });
}

QByteArray IioDevice::offset(int axis) const
{
    return firstPresent({ axisChannel(axis) + "_offset", QByteArrayLiteral("in_accel_offset"),
                          QByteArrayLiteral("offset") });
}

QByteArray IioDevice::typeScale() const
{
    return firstPresent({ QByteArrayLiteral("in_accel_scale"), axisChannel(0) + "_scale",
                          QByteArrayLiteral("scale") });
}

QByteArray IioDevice::mountMatrix() const
{
    return firstPresent({ QByteArrayLiteral("in_accel_mount_matrix"),
                          QByteArrayLiteral("mount_matrix"),
                          QByteArrayLiteral("in_mount_matrix") });
}

QByteArrayList IioDevice::attributesRead() const
{
    QByteArrayList candidates;
    for (int axis = 0; axis < 3; ++axis)
        candidates << raw(axis) << scale(axis) << offset(axis);
    candidates << mountMatrix();
    QByteArrayList read;
    // Axes that share in_accel_scale propose it three times, and absent attributes propose an
    // empty name; each name is kept once and the empty ones are dropped. Raw names go in without a
    // check that they exist.
    for (const QByteArray &name : candidates) {
        if (!name.isEmpty() && !read.contains(name))
            read.append(name);
    }
    return read;
}

QByteArray IioDevice::samplingFrequency() const
{
    return firstPresent({ QByteArrayLiteral("in_accel_sampling_frequency"),
                          QByteArrayLiteral("sampling_frequency") });
}

// Drivers such as bmc150 and mma8452 list the per-type attribute's values under the device-wide
// name.
QByteArray IioDevice::samplingFrequencies() const
{
    const QByteArray frequency = samplingFrequency();
    if (frequency.isEmpty())
        return QByteArray();
    // One of the fixed names repeats the first candidate, which costs a second probe at most.
    return firstPresent({ frequency + "_available",
                          QByteArrayLiteral("in_accel_sampling_frequency_available"),
                          QByteArrayLiteral("sampling_frequency_available") });
}

QByteArrayList IioDevice::channels() const
{
    QByteArrayList channels;
    const QStringList enables = QDir(QString::fromLocal8Bit(path("scan_elements")))
                                    .entryList({ QStringLiteral("*_en") }, QDir::Files);
    // Takes off "_en": in_accel_x_en becomes in_accel_x.
    for (const QString &enable : enables)
        channels.append(enable.toLatin1().chopped(3));
    return channels;
}

bool IioDevice::hasTimestamp() const
{
    return has(scanElement(timestampChannel(), "_en"));
}

bool IioDevice::hasTriggerFolder() const
{
    return has(QByteArrayLiteral("trigger"));
}

// Drivers name their data-ready trigger "<name>-devN" (most), "<name>-trigger" (st_sensors) or
// "<name>-new-data" (msa311); the kernel keeps trigger names unique. Their event triggers
// ("<name>-any-motion-devN") fire only on motion.
QByteArray IioDevice::ownTrigger(const QByteArray &triggersFolder) const
{
    // The resolved folder is needed because one reached through a node ends in its number, such as
    // 240:0, and not in iio:deviceN.
    const QByteArray device = realFolder();
    const QByteArray base = device.mid(device.lastIndexOf('/') + 1);
    const QByteArray chip = name();
    if (!base.startsWith("iio:device") || chip.isEmpty())
        return QByteArray();
    // "iio:device" is ten characters, so for iio:device0 and the chip bmc150_accel the first name
    // is bmc150_accel-dev0. Their order is their rank.
    const QByteArrayList names { chip + "-dev" + base.mid(10), chip + "-trigger",
                                 chip + "-new-data" };
    const QStringList entries
        = QDir(QString::fromLocal8Bit(triggersFolder))
              .entryList({ QStringLiteral("trigger*") }, QDir::AllEntries | QDir::System);
    // One past the last rank stands for none found. A lower rank replaces a higher one, so the
    // result does not depend on the order in which the folder is listed.
    int best = names.size();
    for (const QString &entry : entries) {
        // IioDevice serves here just to read the trigger folder's name attribute.
        const IioDevice trigger(triggersFolder + '/' + entry.toLocal8Bit());
        const int rank = int(names.indexOf(trigger.name()));
        if (rank >= 0 && rank < best)
            best = rank;
    }
    return best < names.size() ? names[best] : QByteArray();
}

IioDevice::BufferObstacle IioDevice::bufferObstacle(const QByteArray &triggersFolder) const
{
    for (int axis = 0; axis < 3; ++axis) {
        if (!has(scanElement(axisChannel(axis), "_en")))
            return BufferObstacle::NoBuffer;
    }
    if (!has(bufferEnable()))
        return BufferObstacle::NoBuffer;
    // The trigger folder is searched last, and only when no trigger is set, since that means
    // reading the name of each entry.
    if (hasTriggerFolder() && text(currentTrigger()).isEmpty()
        && ownTrigger(triggersFolder).isEmpty())
        return BufferObstacle::NoTrigger;
    return BufferObstacle::None;
}

QByteArrayList IioDevice::attributesTheBufferNeeds() const
{
    QByteArrayList needed;
    // Every channel's enable is listed, not just those of the three axes.
    for (const QByteArray &channel : channels())
        needed.append(scanElement(channel, "_en"));
    needed << bufferLength() << bufferEnable();
    if (hasTriggerFolder() && text(currentTrigger()).isEmpty())
        needed.append(currentTrigger());
    return needed;
}

bool IioDevice::takesAnyListedRange() const
{
    return name().startsWith("cros-ec-accel");
}

QByteArrayList IioDevice::attributesWritten() const
{
    QByteArrayList written;
    for (const QByteArray &channel : channels())
        written.append(scanElement(channel, "_en"));
    for (const QByteArray &name : { bufferLength(), bufferWatermark(), bufferEnable(),
                                    currentTrigger(), samplingFrequency(), timestampClock() }) {
        // The empty name must be refused first: has() would then look up the folder itself and
        // find it.
        if (!name.isEmpty() && has(name))
            written.append(name);
    }
    return written;
}

bool IioDevice::isValidValue(const QByteArray &attribute, const QByteArray &value)
{
    if (attribute == bufferEnable() || attribute.endsWith("_en"))
        return value == "0" || value == "1";
    if (attribute == bufferLength() || attribute == bufferWatermark()) {
        bool ok = false;
        // toUInt() runs before ok is looked at. "0" fails the comparison, and "-1" or an empty
        // text fails to parse.
        return value.toUInt(&ok) > 0 && ok;
    }
    if (attribute == currentTrigger()) {
        // An empty value passes, as all_of() is true of nothing, and means no trigger. Spaces,
        // slashes and line feeds are refused.
        return std::all_of(value.cbegin(), value.cend(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '-' || c == '_' || c == '.' || c == ':';
        });
    }
    if (attribute == timestampClock()) {
        static const QByteArrayList clocks {
            "realtime", "monotonic", "monotonic_raw", "realtime_coarse", "monotonic_coarse",
            "boottime", "tai"
        };
        return clocks.contains(value);
    }
    if (attribute.endsWith("sampling_frequency")) {
        const std::optional<double> number = iioNumber(value.constData(), value.size());
        return number && *number >= 0;
    }
    // A name with no rule above is refused whatever its value.
    return false;
}
