// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The scans of an industrial-I/O device's buffer, in the formats that real drivers use.

#include "iio/maths/iioscanlayout.h"
#include "iio/maths/iioscantype.h"

#include <QtTest>

// Checks how a scan is decoded, from the text that describes a channel to the numbers in the
// buffer. The first tests parse type texts and refuse malformed ones, value() decodes single
// channels from raw bytes, and layout() places several channels in one scan. valuesOfAScan() then
// joins these steps on one complete scan. The later tests build their types through typeOf(), so
// they depend on the parsing that the first ones check.
class tst_IioScanLayout : public QObject
{
    Q_OBJECT

private slots:
    void typeText_data();
    void typeText();
    void unusableTypeText_data();
    void unusableTypeText();
    void value_data();
    void value();
    void layout_data();
    void layout();
    void valuesOfAScan();
};

namespace {

// Gives a default-constructed type when the text does not parse, so a mistyped text shows up only
// as a wrong value or layout in the calling test.
IioScanType typeOf(const char *text)
{
    const std::optional<IioScanType> type = IioScanType::fromText(text, int(qstrlen(text)));
    return type ? *type : IioScanType();
}

} // namespace

void tst_IioScanLayout::typeText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("storageBits");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("shift");

    // As sysfs gives them, with their line feed.
    QTest::newRow("12 bits in the upper bits of 16")
        << QByteArray("le:s12/16>>4\n") << false << true << 12 << 16 << 1 << 4;
    QTest::newRow("14 bits shifted by 2")
        << QByteArray("le:s14/16>>2\n") << false << true << 14 << 16 << 1 << 2;
    QTest::newRow("big-endian 16 bits")
        << QByteArray("be:s16/16>>0\n") << true << true << 16 << 16 << 1 << 0;
    QTest::newRow("HID sensor hub, 32 bits")
        << QByteArray("le:s32/32>>0\n") << false << true << 32 << 32 << 1 << 0;
    QTest::newRow("timestamp") << QByteArray("le:s64/64>>0\n") << false << true << 64 << 64 << 1
                               << 0;
    // X3 means three values of 16 bits under one channel. Texts without an X part have a repeat of
    // 1.
    QTest::newRow("unsigned, repeated")
        << QByteArray("le:u16/16X3>>0") << false << false << 16 << 16 << 3 << 0;
}

void tst_IioScanLayout::typeText()
{
    QFETCH(QByteArray, text);
    const std::optional<IioScanType> type = IioScanType::fromText(text.constData(), text.size());
    QVERIFY(type);
    // QTEST fetches the expected value from the column named in its second argument, so these
    // names must match those in typeText_data().
    QTEST(type->bigEndian, "bigEndian");
    QTEST(type->isSigned, "isSigned");
    QTEST(type->bits, "bits");
    QTEST(type->storageBits, "storageBits");
    QTEST(type->repeat, "repeat");
    QTEST(type->shift, "shift");
}

void tst_IioScanLayout::unusableTypeText_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no byte order") << QByteArray("s12/16>>4");
    QTest::newRow("unknown byte order") << QByteArray("me:s12/16>>4");
    QTest::newRow("no sign") << QByteArray("le:12/16>>4");
    QTest::newRow("no shift") << QByteArray("le:s12/16");
    QTest::newRow("storage of 12 bits") << QByteArray("le:s12/12>>0");
    QTest::newRow("more bits than storage") << QByteArray("le:s17/16>>0");
    // Bits and shift together must fit the storage: 12 + 5 = 17 is one too many for 16, while 12 +
    // 4 just fits.
    QTest::newRow("shifted out of its storage") << QByteArray("le:s12/16>>5");
    QTest::newRow("no bits") << QByteArray("le:s0/16>>0");
    QTest::newRow("repeated no time") << QByteArray("le:s16/16X0>>0");
    QTest::newRow("a number too long") << QByteArray("le:s0016/16>>0");
    QTest::newRow("something after it") << QByteArray("le:s12/16>>4 x");
    // The explicit length of 13 keeps the bytes after the NUL. Without it the array would end at
    // the NUL and repeat the "no shift" row.
    QTest::newRow("a NUL inside") << QByteArray("le:s12/16\0>>4", 13);
}

void tst_IioScanLayout::unusableTypeText()
{
    QFETCH(QByteArray, text);
    QVERIFY(!IioScanType::fromText(text.constData(), text.size()));
}

void tst_IioScanLayout::value_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<qint64>("expected");

    // The bytes f0 ff are 0xfff0 in little-endian order. Shifted right by 4 they leave 0xfff,
    // which is -1 once the sign is extended from bit 11.
    QTest::newRow("12 of 16: -1") << QByteArray("le:s12/16>>4") << QByteArray::fromHex("f0ff")
                                  << qint64(-1);
    QTest::newRow("12 of 16: 1000")
        << QByteArray("le:s12/16>>4") << QByteArray::fromHex("803e") << qint64(1000);
    QTest::newRow("12 of 16: the lowest")
        << QByteArray("le:s12/16>>4") << QByteArray::fromHex("0080") << qint64(-2048);
    // 0xfff7 shifted right by 2 is 0x3ffd, which is -3 in 14 signed bits. The two lowest bits,
    // both set here, do not count.
    QTest::newRow("14 of 16: the bits shifted out are dropped")
        << QByteArray("le:s14/16>>2") << QByteArray::fromHex("f7ff") << qint64(-3);
    // 0xf7ff holds 0x7ff in its lower 12 bits. The set bits above them must not make the result
    // negative.
    QTest::newRow("12 of 16 unshifted: the bits above are masked")
        << QByteArray("le:s12/16>>0") << QByteArray::fromHex("fff7") << qint64(2047);
    QTest::newRow("big-endian") << QByteArray("be:s16/16>>0") << QByteArray::fromHex("0102")
                                << qint64(258);
    QTest::newRow("big-endian, the lowest")
        << QByteArray("be:s16/16>>0") << QByteArray::fromHex("8000") << qint64(-32768);
    // The same number as in the big-endian row above, with its bytes swapped.
    QTest::newRow("little-endian")
        << QByteArray("le:s16/16>>0") << QByteArray::fromHex("0201") << qint64(258);
    QTest::newRow("unsigned") << QByteArray("le:u16/16>>0") << QByteArray::fromHex("ffff")
                              << qint64(65535);
    QTest::newRow("HID sensor hub")
        << QByteArray("le:s32/32>>0") << QByteArray::fromHex("18fcffff") << qint64(-1000);
    QTest::newRow("timestamp") << QByteArray("le:s64/64>>0")
                               << QByteArray::fromHex("15cd853dfe9c9717")
                               << qint64(1700000000123456789);
    // The first two bytes are 0xfeff, or -257. The second value, 1, is not read.
    QTest::newRow("a repeat: its first")
        << QByteArray("le:s16/16X2>>0") << QByteArray::fromHex("fffe0100") << qint64(-257);
}

void tst_IioScanLayout::value()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, storage);
    QFETCH(qint64, expected);
    const auto *bytes = reinterpret_cast<const uchar *>(storage.constData());
    // valueAt() is given no length, so each row has to supply as many bytes as its type's storage
    // takes.
    QCOMPARE(typeOf(type.constData()).valueAt(bytes), expected);
}

void tst_IioScanLayout::layout_data()
{
    QTest::addColumn<QVector<int>>("indexes");
    QTest::addColumn<QByteArrayList>("types");
    QTest::addColumn<QVector<int>>("offsets");
    QTest::addColumn<int>("scanSize");

    const QByteArray s16("le:s16/16>>0");
    const QByteArray s32("le:s32/32>>0");
    const QByteArray s64("le:s64/64>>0");
    QTest::newRow("three axes of 16 bits")
        << QVector<int> { 0, 1, 2 } << QByteArrayList { s16, s16, s16 } << QVector<int> { 0, 2, 4 }
        << 6;
    // Each channel starts at a multiple of its own size: the axes end at 6, so the timestamp moves
    // up to 8 and the scan is 16 bytes long.
    QTest::newRow("and a timestamp, aligned to 8")
        << QVector<int> { 0, 1, 2, 3 } << QByteArrayList { s16, s16, s16, s64 }
        << QVector<int> { 0, 2, 4, 8 } << 16;
    QTest::newRow("HID sensor hub with a timestamp")
        << QVector<int> { 0, 1, 2, 3 } << QByteArrayList { s32, s32, s32, s64 }
        << QVector<int> { 0, 4, 8, 16 } << 24;
    // Places follow the index, not the order of the list. Index 0 lies at 0, the 32 bits of index
    // 1 at 4 and index 2 at 8. The end at 10 is padded to 12, a multiple of the widest channel.
    QTest::newRow("not in index order")
        << QVector<int> { 2, 0, 1 } << QByteArrayList { s16, s16, s32 } << QVector<int> { 8, 0, 4 }
        << 12;
    // Gaps in the indexes take no room: index 2 follows index 0 directly, at 2.
    QTest::newRow("a channel between them not enabled")
        << QVector<int> { 0, 2, 5 } << QByteArrayList { s16, s16, s64 } << QVector<int> { 0, 2, 8 }
        << 16;
    // The repeated channel counts as one block of 4 bytes, for alignment too: the scan ends at 6
    // and is padded to 8, not left at 6.
    QTest::newRow("a repeat takes its repetitions")
        << QVector<int> { 0, 1 } << QByteArrayList { "le:s16/16X2>>0", s16 }
        << QVector<int> { 0, 4 } << 8;
    QTest::newRow("a byte, then 16 bits")
        << QVector<int> { 0, 1 } << QByteArrayList { "le:u8/8>>0", s16 } << QVector<int> { 0, 2 }
        << 4;
}

void tst_IioScanLayout::layout()
{
    QFETCH(QVector<int>, indexes);
    QFETCH(QByteArrayList, types);
    QFETCH(QVector<int>, offsets);
    QFETCH(int, scanSize);

    QVector<IioScanLayout::Channel> channels;
    for (int i = 0; i < indexes.size(); ++i)
        channels.append({ indexes[i], typeOf(types[i].constData()) });
    const std::optional<IioScanLayout> layout = IioScanLayout::of(channels);
    QVERIFY(layout);
    QCOMPARE(layout->scanSize(), scanSize);
    for (int i = 0; i < indexes.size(); ++i)
        QCOMPARE(layout->offsetOf(indexes[i]), offsets[i]);
    // No channel has index 99. As offsets start at 0, -1 cannot be taken for one.
    QCOMPARE(layout->offsetOf(99), -1);

    // Two channels of one index, or none at all, make no scan.
    channels.append({ indexes.first(), typeOf(types.first().constData()) });
    QVERIFY(!IioScanLayout::of(channels));
    QVERIFY(!IioScanLayout::of({}));
}

// One scan of a 12-bit accelerometer with a timestamp, as the kernel hands it out.
void tst_IioScanLayout::valuesOfAScan()
{
    const IioScanType axis = typeOf("le:s12/16>>4");
    const std::optional<IioScanLayout> layout = IioScanLayout::of(
        { { 0, axis }, { 1, axis }, { 2, axis }, { 3, typeOf("le:s64/64>>0") } });
    QVERIFY(layout);
    // Three axes of 2 bytes, 2 bytes of padding up to offset 8, then the timestamp's 8 bytes: 16
    // in all.
    const QByteArray scan = QByteArray::fromHex("f0ff803e0080"
                                                "0000"
                                                "15cd853dfe9c9717");
    QCOMPARE(scan.size(), layout->scanSize());
    const auto *bytes = reinterpret_cast<const uchar *>(scan.constData());
    QCOMPARE(layout->valueOf(0, bytes), std::optional<qint64>(-1));
    QCOMPARE(layout->valueOf(1, bytes), std::optional<qint64>(1000));
    QCOMPARE(layout->valueOf(2, bytes), std::optional<qint64>(-2048));
    QCOMPARE(layout->valueOf(3, bytes), std::optional<qint64>(1700000000123456789));
    // An index outside the layout gives an empty optional, which stays distinct from a channel
    // that reads 0.
    QCOMPARE(layout->valueOf(4, bytes), std::optional<qint64>());
}

QTEST_APPLESS_MAIN(tst_IioScanLayout)
#include "tst_iioscanlayout.moc"
