// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Sensors that share a device, in process: a fake device's folder, and a pipe for its node.

#include "fakeiiodevice.h"
#include "readfaults.h"

#include "iio/sharing/iioshareddevice.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class tst_IioSharedDevice : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ReadFaults::reset(); }
    void eachMemberIsWokenForItsScans();
    void fasterAttributesReaderSetsTheBufferUp();
};

namespace {

constexpr char node[] = "/dev/tst_iioshareddevice-node";

// Three axes of 16 bits, without a trigger (a hardware FIFO): a scan of 6 bytes.
FakeIioDevice::Attributes bufferedDevice()
{
    FakeIioDevice::Attributes attributes = FakeIioDevice::raw("0", "0", "0");
    for (const char *axis : { "x", "y", "z" }) {
        const QByteArray channel = QByteArray("scan_elements/in_accel_") + axis;
        attributes
            += FakeIioDevice::Attributes { { channel + "_en", "0" },
                                           { channel + "_index", QByteArray::number(*axis - 'x') },
                                           { channel + "_type", "le:s16/16>>0" } };
    }
    return attributes
        + FakeIioDevice::Attributes { { "buffer/enable", "0" },
                                      { "buffer/length", "2" },
                                      { "buffer/watermark", "1" } };
}

QByteArray valueOf(const FakeIioDevice &fake, const QByteArray &name)
{
    QFile file(fake.attribute(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// A pipe that stands in for the device's node while it lives: what is written to it, the node
// gives.
class NodePipe
{
public:
    NodePipe()
    {
        if (pipe2(m_ends, O_NONBLOCK | O_CLOEXEC) == 0)
            ReadFaults::openInstead(node, m_ends[0]);
    }
    ~NodePipe()
    {
        for (const int end : m_ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    NodePipe(const NodePipe &) = delete;
    NodePipe &operator=(const NodePipe &) = delete;

    bool isValid() const { return m_ends[0] >= 0; }
    bool write(const QByteArray &scans) const
    {
        return ::write(m_ends[1], scans.constData(), size_t(scans.size())) == ssize_t(scans.size());
    }

private:
    int m_ends[2] = { -1, -1 };
};

bool isReadable(int fd)
{
    pollfd waiting { fd, POLLIN, 0 };
    return poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN);
}

} // namespace

// The first to read takes the node's scans for both, and the other is woken for them, though the
// node is quiet now; the watermark is the faster member's wake, and goes back with the last.
void tst_IioSharedDevice::eachMemberIsWokenForItsScans()
{
    const FakeIioDevice fake(bufferedDevice());
    QVERIFY(fake.isValid());
    const NodePipe pipe;
    QVERIFY(pipe.isValid());
    const IioDevice device = IioDevice::named(QFile::encodeName(fake.path()));

    IioSharedDevice::Member first;
    IioSharedDevice::Member second;
    bool opened = false;
    // 100 scans a second: one wake of 10 scans, and one of 25.
    QCOMPARE(first.joinBuffer(device, node, { 100, 0.4, 10 }, &opened), 0);
    QCOMPARE(second.joinBuffer(device, node, { 100, 1, 4 }, &opened), 0);
    QCOMPARE(valueOf(fake, "buffer/enable"), QByteArray("1"));
    QCOMPARE(valueOf(fake, "buffer/watermark"), QByteArray("10"));
    QVERIFY(first.wakeDescriptor() >= 0 && second.wakeDescriptor() >= 0);
    QVERIFY(first.wakeDescriptor() != second.wakeDescriptor());
    QVERIFY(!isReadable(first.wakeDescriptor()) && !isReadable(second.wakeDescriptor()));

    const QByteArray scans = QByteArray::fromHex("010002000300"
                                                 "040005000600");
    QVERIFY(pipe.write(scans));
    QVERIFY(isReadable(first.wakeDescriptor()) && isReadable(second.wakeDescriptor()));

    std::vector<IioSharedDevice::Scan> taken;
    IioSharedDevice::Member::BufferState state;
    QCOMPARE(first.read(&taken, 10, &state), 0);
    QCOMPARE(int(taken.size()), 2);
    QVERIFY(!isReadable(first.wakeDescriptor()));
    QVERIFY(isReadable(second.wakeDescriptor()));

    QCOMPARE(second.read(&taken, 10, &state), 0);
    QCOMPARE(int(taken.size()), 2);
    QCOMPARE(taken.back().raw[2], 6);
    QVERIFY(!isReadable(second.wakeDescriptor()));
    // Read again with nothing new, neither is woken.
    QCOMPARE(first.read(&taken, 10, &state), 0);
    QVERIFY(taken.empty());
    QVERIFY(!isReadable(first.wakeDescriptor()) && !isReadable(second.wakeDescriptor()));

    first.leave();
    QCOMPARE(valueOf(fake, "buffer/watermark"), QByteArray("10"));
    second.leave();
    QCOMPARE(valueOf(fake, "buffer/watermark"), QByteArray("1"));
    QCOMPARE(valueOf(fake, "buffer/enable"), QByteArray("0"));
}

// One that reads the attributes, faster than the buffer's reader, joins it: the buffer is set up
// anew for both, through its node, and put back with the last.
void tst_IioSharedDevice::fasterAttributesReaderSetsTheBufferUp()
{
    const FakeIioDevice fake(
        bufferedDevice()
        + FakeIioDevice::Attributes { { "sampling_frequency", "25" },
                                      { "sampling_frequency_available", "25 50 100" } });
    QVERIFY(fake.isValid());
    const NodePipe pipe;
    QVERIFY(pipe.isValid());
    const IioDevice device = IioDevice::named(QFile::encodeName(fake.path()));

    IioSharedDevice::Member buffered;
    IioSharedDevice::Member attributes;
    bool opened = false;
    QCOMPARE(buffered.joinBuffer(device, node, { 50, 1, 50 }, &opened), 0);
    QCOMPARE(valueOf(fake, "sampling_frequency"), QByteArray("50"));
    attributes.joinAttributes(device, 100);
    QVERIFY(attributes.isJoined());
    QCOMPARE(valueOf(fake, "sampling_frequency"), QByteArray("100"));
    QCOMPARE(valueOf(fake, "buffer/enable"), QByteArray("1"));
    QCOMPARE(attributes.samplingFrequency(), std::optional<double>(100));

    QVERIFY(pipe.write(QByteArray::fromHex("010002000300")));
    std::vector<IioSharedDevice::Scan> taken;
    IioSharedDevice::Member::BufferState state;
    QCOMPARE(buffered.read(&taken, 1, &state), 0);
    QCOMPARE(int(taken.size()), 1);
    QCOMPARE(state.samplingFrequency, std::optional<double>(100));

    attributes.leave();
    buffered.leave();
    QCOMPARE(valueOf(fake, "sampling_frequency"), QByteArray("25"));
    QCOMPARE(valueOf(fake, "buffer/enable"), QByteArray("0"));
}

QTEST_APPLESS_MAIN(tst_IioSharedDevice)
#include "tst_iioshareddevice.moc"
