// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A buffer's scans as its reader takes them from a node, a pipe here: bytes in as they arrive
// between two reads, scans out. No timer, no test bed: it runs wherever the suite runs.

#include "iio/buffer/iioscanreader.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class tst_IioScanReader : public QObject
{
    Q_OBJECT

private slots:
    void scansAsTheyArrive_data();
    void scansAsTheyArrive();
    void withoutTimestamps();
    void failedRead();
};

namespace {

// x, y and z as le:s16/16>>0 at 0, 2 and 4, the timestamp as le:s64/64>>0 at 8: 16 bytes.
IioScanReader reader(bool timestamps)
{
    const auto typeOf
        = [](const char *text) { return *IioScanType::fromText(text, int(qstrlen(text))); };
    const std::optional<IioScanLayout> layout = IioScanLayout::of({
        { 0, typeOf("le:s16/16>>0") },
        { 1, typeOf("le:s16/16>>0") },
        { 2, typeOf("le:s16/16>>0") },
        { 3, typeOf("le:s64/64>>0") },
    });
    const int axes[3] = { 0, 1, 2 };
    return IioScanReader(*layout, axes, timestamps ? std::optional<int>(3) : std::nullopt);
}

// Scan n holds x = n, y = -n, z = 1000 + n, and is stamped (n + 1) × 10 ms.
QByteArray scans(int count)
{
    QByteArray bytes;
    for (int n = 0; n < count; ++n) {
        const qint16 axes[3] = { qint16(n), qint16(-n), qint16(1000 + n) };
        const qint64 timestamp = qint64(n + 1) * 10000000;
        bytes.append(reinterpret_cast<const char *>(axes), sizeof axes);
        bytes.append(2, '\0');
        bytes.append(reinterpret_cast<const char *>(&timestamp), sizeof timestamp);
    }
    return bytes;
}

struct Pipe
{
    int fds[2] = { -1, -1 };

    Pipe() { pipe2(fds, O_NONBLOCK | O_CLOEXEC); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    bool write(const QByteArray &bytes) const
    {
        return bytes.isEmpty()
            || ::write(fds[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
};

// The scans each read is expected to take: the first one's number and how many, consecutive.
using Taken = QPair<int, int>;

} // namespace

void tst_IioScanReader::scansAsTheyArrive_data()
{
    QTest::addColumn<QList<int>>("bytesBeforeEachRead");
    QTest::addColumn<int>("newest");
    QTest::addColumn<int>("atMost");
    QTest::addColumn<QList<Taken>>("taken");

    const int all = 2000;
    const int bound = 2000;

    QTest::newRow("whole scans, all of them")
        << QList<int> { 48 } << all << bound << QList<Taken> { { 0, 3 } };
    QTest::newRow("whole scans, the newest")
        << QList<int> { 80 } << 1 << bound << QList<Taken> { { 4, 1 } };
    QTest::newRow("groups of five, the newest of each")
        << QList<int> { 80, 80, 80 } << 1 << bound
        << QList<Taken> { { 4, 1 }, { 9, 1 }, { 14, 1 } };
    QTest::newRow("nothing waiting")
        << QList<int> { 0, 32, 0 } << all << bound << QList<Taken> { { 0, 0 }, { 0, 2 }, { 2, 0 } };
    // 10 bytes of a 16-byte scan, then its other 6 and two whole scans: each taken once.
    QTest::newRow("a scan split over two reads, all of them")
        << QList<int> { 10, 38, 0, 16 } << all << bound
        << QList<Taken> { { 0, 0 }, { 0, 3 }, { 3, 0 }, { 3, 1 } };
    QTest::newRow("a scan split over two reads, the newest")
        << QList<int> { 10, 38, 0, 16 } << 1 << bound
        << QList<Taken> { { 0, 0 }, { 2, 1 }, { 3, 0 }, { 3, 1 } };
    QTest::newRow("a split scan completed on its own")
        << QList<int> { 10, 6 } << 1 << bound << QList<Taken> { { 0, 0 }, { 0, 1 } };
    QTest::newRow("every scan split") << QList<int> { 10, 16, 16, 6 } << all << bound
                                      << QList<Taken> { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 } };
    QTest::newRow("the newest few of many")
        << QList<int> { 1100 * 16 } << 10 << bound << QList<Taken> { { 1090, 10 } };
    QTest::newRow("the newest of many")
        << QList<int> { 1100 * 16 } << 1 << bound << QList<Taken> { { 1099, 1 } };
    // A node that never runs dry: what waits beyond the bound is taken at the next read.
    QTest::newRow("beyond the bound, all")
        << QList<int> { 1100 * 16, 0 } << all << 1024 << QList<Taken> { { 0, 1024 }, { 1024, 76 } };
    QTest::newRow("beyond the bound, the newest")
        << QList<int> { 1100 * 16, 0 } << 1 << 1024 << QList<Taken> { { 1023, 1 }, { 1099, 1 } };
}

void tst_IioScanReader::scansAsTheyArrive()
{
    QFETCH(QList<int>, bytesBeforeEachRead);
    QFETCH(int, newest);
    QFETCH(int, atMost);
    QFETCH(QList<Taken>, taken);

    const Pipe pipe;
    QVERIFY(pipe.fds[0] >= 0);
    IioScanReader scanReader = reader(true);
    QCOMPARE(scanReader.scanSize(), 16);
    const QByteArray stream = scans(1100);
    int written = 0;
    for (int read = 0; read < bytesBeforeEachRead.size(); ++read) {
        QVERIFY(pipe.write(stream.mid(written, bytesBeforeEachRead[read])));
        written += bytesBeforeEachRead[read];
        std::vector<IioScanReader::Scan> got;
        QCOMPARE(scanReader.read(pipe.fds[0], &got, newest, atMost), 0);
        QVERIFY2(int(got.size()) == taken[read].second,
                 qPrintable(QStringLiteral("read %1 took %2 scans").arg(read).arg(got.size())));
        for (int i = 0; i < int(got.size()); ++i) {
            const int n = taken[read].first + i;
            QCOMPARE(got[size_t(i)].raw[0], qint64(n));
            QCOMPARE(got[size_t(i)].raw[1], qint64(-n));
            QCOMPARE(got[size_t(i)].raw[2], qint64(1000 + n));
            QCOMPARE(got[size_t(i)].timestampNs, qint64(n + 1) * 10000000);
        }
    }
}

void tst_IioScanReader::withoutTimestamps()
{
    const Pipe pipe;
    IioScanReader scanReader = reader(false);
    QVERIFY(pipe.write(scans(2)));
    std::vector<IioScanReader::Scan> got;
    QCOMPARE(scanReader.read(pipe.fds[0], &got, 10, 10), 0);
    QCOMPARE(int(got.size()), 2);
    QCOMPARE(got[1].raw[2], qint64(1001));
    QCOMPARE(got[1].timestampNs, qint64(0));
}

void tst_IioScanReader::failedRead()
{
    const Pipe pipe;
    IioScanReader scanReader = reader(true);
    std::vector<IioScanReader::Scan> got;
    // The pipe's end for writing cannot be read.
    QCOMPARE(scanReader.read(pipe.fds[1], &got, 10, 10), EBADF);
    QVERIFY(got.empty());
}

QTEST_GUILESS_MAIN(tst_IioScanReader)
#include "tst_iioscanreader.moc"
