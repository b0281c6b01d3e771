// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiostampcheck.h"

#include <QtTest>

class tst_IioStampCheck : public QObject
{
    Q_OBJECT

private slots:
    void onOurClock_data();
    void onOurClock();
    void judgedOverReads_data();
    void judgedOverReads();
};

void tst_IioStampCheck::onOurClock_data()
{
    QTest::addColumn<quint64>("stampUs");
    QTest::addColumn<quint64>("readUs");
    QTest::addColumn<quint64>("spanUs");
    QTest::addColumn<quint64>("stampBeforeUs");
    QTest::addColumn<bool>("onOurClock");

    // In microseconds, this makes the accepted window run from 99800000 to 100000000.
    const quint64 read = 100000000;
    const quint64 span = 200000;
    QTest::newRow("a moment ago") << read - 3000 << read << span << read - 53000 << true;
    // A stamp before of 0 rules nothing out, so the window alone decides this row and the others
    // that pass 0.
    QTest::newRow("the read's own moment") << read << read << span << quint64(0) << true;
    QTest::newRow("the buffer's span ago") << read - span << read << span << quint64(0) << true;
    QTest::newRow("after the read") << read + 1 << read << span << quint64(0) << false;
    QTest::newRow("more than the span ago")
        << read - span - 1 << read << span << quint64(0) << false;
    // A hub's own time, counted from its boot: far before ours, or far after.
    QTest::newRow("another clock, behind")
        << quint64(5000000) << read << span << quint64(0) << false;
    QTest::newRow("another clock, ahead") << read * 1000 << read << span << quint64(0) << false;
    // The stamp lies well inside the window; it is refused only because it is 1000 µs older than
    // the one before.
    QTest::newRow("before the read before's")
        << read - 3000 << read << span << read - 2000 << false;
    // Equal stamps are accepted, so the order must not be checked as strictly rising.
    QTest::newRow("the same as the read before's")
        << read - 3000 << read << span << read - 3000 << true;
}

void tst_IioStampCheck::onOurClock()
{
    QFETCH(quint64, stampUs);
    QFETCH(quint64, readUs);
    QFETCH(quint64, spanUs);
    QFETCH(quint64, stampBeforeUs);
    QFETCH(bool, onOurClock);

    QCOMPARE(iioStampOnOurClock(stampUs, readUs, spanUs, stampBeforeUs), onOurClock);
}

struct JudgedRead
{
    // Since the read before; of the read's newest scan, before the read's moment.
    quint64 sinceUs;
    quint64 ageUs;
    bool bufferFull;
};
Q_DECLARE_METATYPE(QVector<JudgedRead>)

void tst_IioStampCheck::judgedOverReads_data()
{
    QTest::addColumn<QVector<JudgedRead>>("reads");
    QTest::addColumn<QByteArray>("verdicts");

    // T trusted, D doubted, G given up; the buffer's span is 40 ms, a read every 10 ms as a rule.
    QTest::newRow("fresh scans") << QVector<JudgedRead> { { 10000, 5000, false },
                                                          { 10000, 5000, false } }
                                 << QByteArray("TT");
    // An application's stall of a second: the kfifo full of its oldest scans, then fresh ones.
    QTest::newRow("a full buffer after a stall") << QVector<JudgedRead> {
        { 10000, 5000, false }, { 1000000, 960000, true }, { 10000, 5000, false }
    } << QByteArray("TTT");
    QTest::newRow("old, the buffer not full") << QVector<JudgedRead> {
        { 10000, 5000, false }, { 1000000, 960000, false }, { 10000, 5000, false }
    } << QByteArray("TDT");
    QTest::newRow("off the clock three reads in a row")
        << QVector<JudgedRead> { { 10000, 800000, false },
                                 { 10000, 800000, false },
                                 { 10000, 800000, false },
                                 { 10000, 5000, false } }
        << QByteArray("DDGD");
    QTest::newRow("twice, then on the clock: counted anew")
        << QVector<JudgedRead> { { 10000, 800000, false }, { 10000, 800000, false },
                                 { 10000, 5000, false },   { 10000, 800000, false },
                                 { 10000, 800000, false }, { 10000, 5000, false } }
        << QByteArray("DDTDDT");
    // A read that brings no new scan says nothing new.
    QTest::newRow("the same old scan, read again")
        << QVector<JudgedRead> { { 10000, 800000, false },
                                 { 10000, 810000, false },
                                 { 10000, 820000, false },
                                 { 10000, 800000, false } }
        << QByteArray("DDDD");
    // A hub's own clock, far ahead, is not saved by a full buffer. (An age of 0: a stamp a
    // thousand times the read's moment.)
    QTest::newRow("in the future, the buffer full")
        << QVector<JudgedRead> { { 10000, 0, true }, { 10000, 0, true }, { 10000, 0, true } }
        << QByteArray("DDG");
}

void tst_IioStampCheck::judgedOverReads()
{
    QFETCH(QVector<JudgedRead>, reads);
    QFETCH(QByteArray, verdicts);

    IioStampJudge judge;
    QByteArray given;
    quint64 readUs = 100000000;
    for (const JudgedRead &read : reads) {
        readUs += read.sinceUs;
        const quint64 stampUs = read.ageUs == 0 ? readUs * 1000 : readUs - read.ageUs;
        switch (judge.judge(stampUs, readUs, 40000, read.bufferFull)) {
        case IioStampJudge::Verdict::Trusted:
            given += 'T';
            break;
        case IioStampJudge::Verdict::Doubted:
            given += 'D';
            break;
        case IioStampJudge::Verdict::GivenUp:
            given += 'G';
            break;
        }
    }
    QCOMPARE(given, verdicts);
}

QTEST_APPLESS_MAIN(tst_IioStampCheck)
#include "tst_iiostampcheck.moc"
