// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/readwarningthrottle.h"

#include <QtTest>

// Replays short histories of failed reads and ended runs against a ReadWarningThrottle and
// compares its decisions, joined into a string, with the string the row expects. Time is only the
// number in each event, so a ten-second interval passes without any waiting. Each row gets a
// throttle of its own and feeds it the events in order, because a decision depends on those before
// it.
class tst_ReadWarningThrottle : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data();
    void decisions();
};

namespace {

// One event of a row: at `ms`, a failed read ('f') or a run ended ('e').
struct Event
{
    qint64 ms;
    char kind;
};

// What a failed read decides, as "w<untold>" for a warning, "t" for the application told without
// a warning, "-" for neither.
QString outcomes(const QVector<Event> &events)
{
    ReadWarningThrottle throttle(10000);
    QStringList decided;
    for (const Event &event : events) {
        if (event.kind == 'e') {
            throttle.runEnded();
            continue;
        }
        const ReadWarningThrottle::Decision decision = throttle.failed(event.ms);
        // The warning is looked at first, so a failure that warns shows as "w" whether or not the
        // application is told too.
        decided.append(decision.warn                  ? QStringLiteral("w%1").arg(decision.untold)
                           : decision.tellApplication ? QStringLiteral("t")
                                                      : QStringLiteral("-"));
    }
    return decided.join(QLatin1Char(' '));
}

} // namespace

// A test column needs a type the meta-type system knows. The macro specialises a Qt template, so
// it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(QVector<Event>)

void tst_ReadWarningThrottle::decisions_data()
{
    QTest::addColumn<QVector<Event>>("events");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the first failure, at any time")
        << QVector<Event> { { -50000, 'f' } } << QStringLiteral("w0");
    QTest::newRow("a run told once")
        << QVector<Event> { { 0, 'f' }, { 10, 'f' }, { 20000, 'f' } } << QStringLiteral("w0 - -");
    QTest::newRow("runs within the interval: the application told, no warning")
        << QVector<Event> { { 0, 'f' }, { 10, 'e' }, { 20, 'f' }, { 30, 'e' }, { 40, 'f' } }
        << QStringLiteral("w0 t t");
    // Untold are the failures at 10 and at 5000, hence the 2 at 10000.
    QTest::newRow("the next warning counts what went untold")
        << QVector<Event> { { 0, 'f' },    { 10, 'f' },   { 20, 'e' },
                            { 5000, 'f' }, { 5010, 'e' }, { 10000, 'f' } }
        << QStringLiteral("w0 - t w2");
    // The interval counts from the warning at 0: 9999 still falls inside it, 10000 no longer does.
    QTest::newRow("just before the interval ends")
        << QVector<Event> { { 0, 'f' }, { 1, 'e' }, { 9999, 'f' }, { 10000, 'e' }, { 10000, 'f' } }
        << QStringLiteral("w0 t w1");
    QTest::newRow("a run that goes on past the interval is still one")
        << QVector<Event> { { 0, 'f' }, { 15000, 'f' }, { 15001, 'e' }, { 15002, 'f' } }
        << QStringLiteral("w0 - w1");
}

void tst_ReadWarningThrottle::decisions()
{
    QFETCH(QVector<Event>, events);
    QFETCH(QString, expected);

    QCOMPARE(outcomes(events), expected);
}

QTEST_GUILESS_MAIN(tst_ReadWarningThrottle)
#include "tst_readwarningthrottle.moc"
