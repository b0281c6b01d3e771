// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iiodevicelist.h"

#include "iio/device/iiodevice.h"
#include "iio/maths/iiovalue.h"
#include "iionodeholders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A driver's or a program's text as the terminal shows it: a control byte would run in it, and a
// line feed forge a line.
QString printable(const QByteArray &text)
{
    QByteArray shown;
    for (const char c : text) {
        const uchar byte = uchar(c);
        if (byte < 0x20 || byte == 0x7f)
            shown += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            shown += c;
    }
    return QString::fromUtf8(shown);
}

// Read whole, as the user reads it; empty for a device without the attribute.
QString attribute(const IioDevice &device, const QByteArray &name)
{
    return name.isEmpty() ? QString() : printable(device.text(name));
}

// A frequency as a person writes it ("15.62", not sysfs's "15.620000"); the text as it is where it
// is no number.
QString frequencyText(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    const std::optional<double> number = iioNumber(latin.constData(), latin.size());
    return number ? QString::number(*number, 'g', 10) : text;
}

// The frequencies a device lists, as numbers; a 0, which stops some sensors (cros-ec lists
// "0.000000 12.500000 400.000000"), is no frequency to read at.
QString frequenciesText(const QString &list)
{
    QStringList shown;
    for (const QString &entry : list.split(QLatin1Char(' '))) {
        if (entry.isEmpty())
            continue;
        const QByteArray latin = entry.toLatin1();
        const std::optional<double> number = iioNumber(latin.constData(), latin.size());
        if (!number)
            shown.append(entry);
        else if (*number != 0)
            shown.append(QString::number(*number, 'g', 10));
    }
    return shown.join(QLatin1Char(' '));
}

// Opened, not asked with access(): sysfs decides at open, and for the file-system user.
QString firstUnreadable(const IioDevice &device)
{
    // The first failure ends the search, so the order of attributesRead() decides which name is
    // reported. Each file is closed again as it goes out of scope.
    for (const QByteArray &name : device.attributesRead()) {
        QFile file(QFile::decodeName(device.path(name)));
        if (!file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(name);
    }
    return QString();
}

// Opened for writing, and closed without a word written: sysfs decides at open.
bool isWritable(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The device's node, and the links that lead to it.
void findNode(const IioDevice &iio, const QString &nodesFolder, IioAccelerometer *device)
{
    device->node = QFile::decodeName(iio.node(QFile::encodeName(nodesFolder)));
    if (device->node.isEmpty())
        return;
    for (const IioNodeHolder &holder : iioNodeHolders(QFile::encodeName(device->node)))
        device->holders.append(printable(holder.described()));
    const QFileInfoList entries
        = QDir(nodesFolder)
              .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() || entry.filePath() == device->node)
            continue;
        // Link by link, as udev makes them: to the node, or to another link to it.
        QFileInfo link = entry;
        for (int depth = 0; depth < 8 && link.isSymLink(); ++depth) {
            link = QFileInfo(link.symLinkTarget());
            if (link.filePath() == device->node) {
                device->links.append(entry.filePath());
                break;
            }
        }
    }
}

// What the backend needs to read the device's buffer, as it goes about it, and whether this user
// has it.
void findBuffer(const IioDevice &iio, const QString &devicesFolder, IioAccelerometer *device)
{
    // The checks run from what the device lacks to what this user may not do, and the first that
    // fails gives the reason. bufferReadable keeps its false on each early return.
    switch (iio.bufferObstacle(QFile::encodeName(devicesFolder))) {
    case IioDevice::BufferObstacle::NoBuffer:
        device->buffer = QStringLiteral("no buffer: read through its attributes");
        return;
    case IioDevice::BufferObstacle::NoTrigger:
        device->buffer = QStringLiteral("a buffer, but no trigger: read through its attributes");
        return;
    case IioDevice::BufferObstacle::None:
        break;
    }
    if (device->node.isEmpty()) {
        device->buffer = QStringLiteral("a buffer, but no node to read it from");
        return;
    }
    // Asked by permission alone: the node is not opened here, so one that another program holds
    // still counts as readable.
    if (!QFileInfo(device->node).isReadable()) {
        device->buffer
            = QStringLiteral("a buffer, but %1 is not readable by this user").arg(device->node);
        return;
    }
    // Reading through the buffer means setting these attributes first, so one that is not writable
    // is enough to rule it out.
    for (const QByteArray &name : iio.attributesTheBufferNeeds()) {
        if (!isWritable(QFile::decodeName(iio.path(name)))) {
            device->buffer = QStringLiteral("a buffer, but %1 is not writable by this user: read "
                                            "through its attributes")
                                 .arg(QString::fromLatin1(name));
            return;
        }
    }
    // Reached only with a buffer free of obstacles, a readable node and each needed attribute
    // writable.
    device->bufferReadable = true;
    // Only through the node: named by its folder, a device is read through its attributes.
    device->buffer = iio.hasTimestamp()
        ? QStringLiteral("its buffer readable by this user, with the device's timestamps: name "
                         "its node or a link to it")
        : QStringLiteral("its buffer readable by this user: name its node or a link to it");
}

} // namespace

QStringList IioAccelerometer::details() const
{
    QStringList lines;
    // The node line is left out when there is no node, and the links are named only when there are
    // some.
    if (!node.isEmpty())
        lines.append(links.isEmpty() ? QStringLiteral("  node %1").arg(node)
                                     : QStringLiteral("  node %1, linked from %2")
                                           .arg(node, links.join(QStringLiteral(", "))));
    if (!holders.isEmpty())
        lines.append(QStringLiteral("  in use by ") + holders.join(QStringLiteral(", ")));
    // Added without a check, because findBuffer() sets a text on each of its paths.
    lines.append(QStringLiteral("  ") + buffer);
    if (!samplingFrequencies.isEmpty())
        lines.append(QStringLiteral("  sampling frequencies %1 Hz").arg(samplingFrequencies));
    lines.append(QStringLiteral("  udev rule: ") + udevRule());
    return lines;
}

QString IioAccelerometer::udevRule() const
{
    const QString match = label.isEmpty() ? QStringLiteral("ATTR{name}==\"%1\"").arg(name)
                                          : QStringLiteral("ATTR{label}==\"%1\"").arg(label);
    // Named after the kind once: "accel_3d" is no "accel-accel_3d".
    QString link = !label.isEmpty()             ? label
        : name.contains(QLatin1String("accel")) ? name
                                                : QStringLiteral("accel-") + name;
    for (QChar &c : link) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    }
    return QStringLiteral("SUBSYSTEM==\"iio\", KERNEL==\"iio:device*\", %1, SYMLINK+=\"%2\"")
        .arg(match, link);
}

QString IioAccelerometer::description() const
{
    QString line = path + QStringLiteral("  ") + (name.isEmpty() ? QStringLiteral("?") : name);
    if (!label.isEmpty())
        line += QStringLiteral(" (%1)").arg(label);
    // An empty string means the attribute was not found or has no text, and is put into words so
    // that the line keeps its shape.
    line
        += scale.isEmpty() ? QStringLiteral("  no scale") : QStringLiteral("  scale %1").arg(scale);
    line += samplingFrequency.isEmpty() ? QStringLiteral("  sampling frequency unknown")
                                        : QStringLiteral("  %1 Hz").arg(samplingFrequency);
    line += unreadable.isEmpty() ? QStringLiteral("  readable")
                                 : QStringLiteral("  %1 not readable by this user").arg(unreadable);
    return line;
}

std::optional<QVector<IioAccelerometer>>
iioAccelerometers(const QString &devicesFolder, QString *error, const QString &nodesFolder)
{
    const QFileInfo folderInfo(devicesFolder);
    if (!folderInfo.isDir()) {
        *error = QStringLiteral("%1 is no folder").arg(devicesFolder);
        return std::nullopt;
    }
    if (!folderInfo.isReadable()) {
        *error = QStringLiteral("%1 cannot be read by this user").arg(devicesFolder);
        return std::nullopt;
    }
    QVector<IioAccelerometer> found;
    const QDir devices(devicesFolder);
    QStringList entries = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // iio:device2 before iio:device10.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &entry : entries) {
        const QString folder = devices.filePath(entry);
        const IioDevice iio(QFile::encodeName(folder));
        if (!iio.isAccelerometer())
            continue;
        IioAccelerometer device;
        // sysfs links each entry to its place under /sys/devices.
        device.path = QFileInfo(folder).canonicalFilePath();
        device.name = printable(iio.name());
        device.label = printable(iio.label());
        device.scale = attribute(iio, iio.typeScale());
        device.samplingFrequency = frequencyText(attribute(iio, iio.samplingFrequency()));
        device.unreadable = firstUnreadable(iio);
        device.samplingFrequencies = frequenciesText(attribute(iio, iio.samplingFrequencies()));
        findNode(iio, nodesFolder, &device);
        findBuffer(iio, devicesFolder, &device);
        found.append(device);
    }
    return found;
}
