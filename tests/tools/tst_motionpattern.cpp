// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "motionpattern.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>

// Checks motion patterns, which give an acceleration for a moment in seconds, or none once a
// replay has ended. The replay tests pass CSV text through replayOf() and look either at the
// values for one moment or at the error. The built-in patterns are sampled over 30 s and checked
// for the length and the side of gravity.
class tst_MotionPattern : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
    void replayErrors_data();
    void replayErrors();
    void builtInPatternsStayOnTheGravitySphere_data();
    void builtInPatternsStayOnTheGravitySphere();
};

namespace {

std::optional<MotionPattern> replayOf(QByteArray csv, bool loop, QString *error)
{
    // Reads from the function's own copy of the text. The pattern outlives both, so replay() has
    // to take in all the rows before it returns.
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    return MotionPattern::replay(buffer, loop, error);
}

// One row a second, with y = x + 1 and z = x + 2, so the data below need to name only x.
const QByteArray threeRows("t_seconds,x,y,z\n0,1,2,3\n1,4,5,6\n2,7,8,9\n");

} // namespace

void tst_MotionPattern::replay_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("x"); // NaN: the replay has ended

    QTest::newRow("start") << false << 0.0 << 1.0;
    QTest::newRow("row held until the next") << false << 0.99 << 1.0;
    QTest::newRow("second row") << false << 1.0 << 4.0;
    // No later row ends the last one, so it is held for one step more: 2.99 s still gives 7, and 3
    // s nothing.
    QTest::newRow("last row held one step") << false << 2.99 << 7.0;
    QTest::newRow("ended") << false << 3.0 << qQNaN();
    QTest::newRow("looped to the start") << true << 3.0 << 1.0;
    // A pass lasts 3 s: 4.5 - 3 = 1.5 s, within the second row.
    QTest::newRow("second pass") << true << 4.5 << 4.0;
}

void tst_MotionPattern::replay()
{
    QFETCH(bool, loop);
    QFETCH(double, seconds);
    QFETCH(double, x);

    QString error;
    const std::optional<MotionPattern> pattern = replayOf(threeRows, loop, &error);
    QVERIFY2(pattern, qPrintable(error));
    const std::optional<AccelerationValues> acceleration = pattern->at(seconds);
    // NaN never equals itself, so the rows that have ended are told by qIsNaN().
    QCOMPARE(acceleration.has_value(), !qIsNaN(x));
    if (acceleration) {
        QCOMPARE(acceleration->x, x);
        QCOMPARE(acceleration->y, x + 1);
        QCOMPARE(acceleration->z, x + 2);
    }
}

void tst_MotionPattern::replayErrors_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("no rows");
    QTest::newRow("header only") << QByteArray("t_seconds,x,y,z\n") << QStringLiteral("no rows");
    // The header may be left out, and lines count from 1: the first is a good row, the second is
    // short.
    QTest::newRow("three columns")
        << QByteArray("0,1,2,3\n1,2,3\n") << QStringLiteral("line 2: expected t_seconds,x,y,z");
    QTest::newRow("backwards") << QByteArray("1,1,2,3\n0,1,2,3\n")
                               << QStringLiteral("line 2: time goes backwards");
}

void tst_MotionPattern::replayErrors()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);

    QString message;
    QVERIFY(!replayOf(csv, false, &message));
    QCOMPARE(message, error);
}

void tst_MotionPattern::builtInPatternsStayOnTheGravitySphere_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("still") << QStringLiteral("still");
    QTest::newRow("tilt") << QStringLiteral("tilt");
}

void tst_MotionPattern::builtInPatternsStayOnTheGravitySphere()
{
    QFETCH(QString, name);
    const MotionPattern pattern
        = name == QLatin1String("still") ? MotionPattern::still() : MotionPattern::tilt();
    for (double seconds = 0; seconds < 30; seconds += 0.37) {
        const std::optional<AccelerationValues> a = pattern.at(seconds);
        QVERIFY(a);
        // Turned without being shaken, a device reads gravity alone: the direction changes, the
        // length does not. 1e-9 leaves room for rounding.
        QVERIFY(qAbs(std::hypot(a->x, a->y, a->z) - standardGravity) < 1e-9);
        QVERIFY(a->z > 0); // never upside down
    }
}

QTEST_APPLESS_MAIN(tst_MotionPattern)
#include "tst_motionpattern.moc"
