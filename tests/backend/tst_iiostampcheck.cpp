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
};

void tst_IioStampCheck::onOurClock_data()
{
    QTest::addColumn<quint64>("stampUs");
    QTest::addColumn<quint64>("readUs");
    QTest::addColumn<quint64>("spanUs");
    QTest::addColumn<quint64>("stampBeforeUs");
    QTest::addColumn<bool>("onOurClock");

    const quint64 read = 100000000;
    const quint64 span = 200000;
    QTest::newRow("a moment ago") << read - 3000 << read << span << read - 53000 << true;
    QTest::newRow("the read's own moment") << read << read << span << quint64(0) << true;
    QTest::newRow("the buffer's span ago") << read - span << read << span << quint64(0) << true;
    QTest::newRow("after the read") << read + 1 << read << span << quint64(0) << false;
    QTest::newRow("more than the span ago")
        << read - span - 1 << read << span << quint64(0) << false;
    // A hub's own time, counted from its boot: far before ours, or far after.
    QTest::newRow("another clock, behind")
        << quint64(5000000) << read << span << quint64(0) << false;
    QTest::newRow("another clock, ahead") << read * 1000 << read << span << quint64(0) << false;
    QTest::newRow("before the read before's")
        << read - 3000 << read << span << read - 2000 << false;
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

QTEST_APPLESS_MAIN(tst_IioStampCheck)
#include "tst_iiostampcheck.moc"
