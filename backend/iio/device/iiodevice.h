// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICE_H
#define IIODEVICE_H

#include <QByteArray>
#include <QByteArrayList>

// What an industrial-I/O accelerometer's folder says of it, and where each attribute the backend
// reads or writes lives: the one home of that knowledge, for the backend and the tools alike.
// Attributes are named relative to the folder ("buffer/enable"); path() makes a path of a name.
// Only reads the file system, and holds nothing but the paths it was made with: safe on any
// thread.
class IioDevice
{
public:
    static constexpr char axes[3] = { 'x', 'y', 'z' };

    // What stands in the way of reading the device's buffer, the first that does.
    enum class BufferObstacle {
        None,
        // No scan elements for the three axes, or no buffer/enable.
        NoBuffer,
        // A trigger/ folder, but none set and no trigger of the device's own.
        NoTrigger,
    };

    // The device that `path` names: its folder, such as /sys/bus/iio/devices/iio:device0, its
    // node, such as /dev/iio:device0, or a udev rule's link to its node. Its folder is empty when
    // the path names none of them.
    static IioDevice named(const QByteArray &path);
    // The folder of the device's attributes: the path itself when it names a folder, the
    // kernel's folder of the device number when it names a character device; empty otherwise.
    static QByteArray folderOf(const QByteArray &path);

    IioDevice() = default;
    explicit IioDevice(const QByteArray &folder)
        : m_folder(folder)
    { }

    const QByteArray &folder() const { return m_folder; }
    // The folder with every link resolved, under /sys/devices, the same whatever path named the
    // device; empty when there is none.
    QByteArray realFolder() const;
    QByteArray path(const QByteArray &attribute) const { return m_folder + '/' + attribute; }
    // Whether the folder holds the attribute; a link that leads nowhere counts.
    bool has(const QByteArray &attribute) const;
    // An attribute's text without its line feed; empty when it cannot be read.
    QByteArray text(const QByteArray &attribute) const;
    // Named by its device node (or a link to it), not by its folder: only then is its buffer read.
    bool isNamedByNode() const { return m_namedByNode; }

    // Whether the folder holds in_accel_x_raw, in_accel_y_raw and in_accel_z_raw; a link that
    // leads nowhere counts.
    bool isAccelerometer() const;
    // What the driver calls the chip, and where the device sits (on 2-in-1s "accel-display" or
    // "accel-base"; often empty).
    QByteArray name() const { return text("name"); }
    QByteArray label() const { return text("label"); }
    // Its node in `nodesFolder`: the character device of the number in its dev attribute
    // ("240:0"), under the name its uevent gives it; empty when there is none.
    QByteArray node(const QByteArray &nodesFolder = "/dev") const;

    static QByteArray raw(int axis) { return axisChannel(axis) + "_raw"; }
    // Where the driver may state an axis's scale and offset and the device's mount matrix: the
    // first present of per channel, per type, and for the whole device; empty when none is.
    QByteArray scale(int axis) const;
    QByteArray offset(int axis) const;
    QByteArray mountMatrix() const;
    // The one scale that stands for the device's, where a list shows one: its type's, else x's,
    // else the whole device's.
    QByteArray typeScale() const;
    // Every attribute the backend reads of the device when it reads its attributes, by name.
    QByteArrayList attributesRead() const;

    // The device's sampling frequency, per type or for the whole device, and the list of those it
    // has, under either name; empty when it has none.
    QByteArray samplingFrequency() const;
    QByteArray samplingFrequencies() const;
    // Whether its list gives bounds, and it takes any rate between them: cros-ec's accelerometers
    // list "0 12.5 400" (stop, slowest, fastest), and their controller samples at what it is
    // given.
    bool takesAnyListedRange() const;

    // The buffer's own attributes.
    static QByteArray bufferEnable() { return QByteArrayLiteral("buffer/enable"); }
    static QByteArray bufferLength() { return QByteArrayLiteral("buffer/length"); }
    // The scans that wake the node's reader (since Linux 4.2).
    static QByteArray bufferWatermark() { return QByteArrayLiteral("buffer/watermark"); }
    // A channel's scan element attribute, such as ("in_accel_x", "_en").
    static QByteArray scanElement(const QByteArray &channel, const char *suffix)
    {
        return "scan_elements/" + channel + suffix;
    }
    // The channels the device can put in its scans, by name ("in_accel_x", "in_timestamp").
    QByteArrayList channels() const;
    static QByteArray axisChannel(int axis) { return QByteArrayLiteral("in_accel_") + axes[axis]; }
    static QByteArray timestampChannel() { return QByteArrayLiteral("in_timestamp"); }
    bool hasTimestamp() const;
    static QByteArray timestampClock() { return QByteArrayLiteral("current_timestamp_clock"); }

    // A device with a hardware FIFO has no trigger/ folder, and needs no trigger.
    bool hasTriggerFolder() const;
    static QByteArray currentTrigger() { return QByteArrayLiteral("trigger/current_trigger"); }
    // The device's own data-ready trigger among `triggersFolder`'s trigger*, by the names drivers
    // give it: "<name>-dev<N>" for iio:deviceN, "<name>-trigger", "<name>-new-data", in that
    // order; never an event trigger. Empty when it has none.
    QByteArray ownTrigger(const QByteArray &triggersFolder = "/sys/bus/iio/devices") const;

    BufferObstacle bufferObstacle(const QByteArray &triggersFolder = "/sys/bus/iio/devices") const;
    // The attributes, by name, that setting the buffer up must be able to write, or it fails: the
    // channels' enables, the buffer's length and enable, and the trigger where none is set.
    QByteArrayList attributesTheBufferNeeds() const;

    // Every attribute, by name, that the backend may write while it reads the device, of those it
    // has: what a record of the device's settings holds.
    QByteArrayList attributesWritten() const;
    // Whether `value` is one the attribute can hold, as the kernel writes them: 0 or 1 for an
    // enable, a positive count for the length, a number for the frequency, a clock's name, a
    // trigger's name (or none).
    static bool isValidValue(const QByteArray &attribute, const QByteArray &value);

private:
    QByteArray firstPresent(const QByteArrayList &names) const;

    QByteArray m_folder;
    bool m_namedByNode = false;
};

#endif
