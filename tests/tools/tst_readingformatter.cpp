// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "readingformatter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

// Every line the monitor writes stays valid CSV and JSON, whatever a backend hands out.
class tst_ReadingFormatter : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
};

// Only x varies between the rows: values() passes 7 as the timestamp and 2 and 3 as y and z, so
// each expected line begins with 7 and ends with 2,3. A value that is not finite leaves its field
// empty but keeps both commas, so the columns stay in place.
void tst_ReadingFormatter::values_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("csv");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("finite") << -1.5 << QStringLiteral("7,-1.5,2,3");
    QTest::newRow("single precision kept") << double(0.1f) << QStringLiteral("7,0.100000001,2,3");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("7,,2,3");
    QTest::newRow("infinity") << infinity << QStringLiteral("7,,2,3");
    QTest::newRow("minus infinity") << -infinity << QStringLiteral("7,,2,3");
}

void tst_ReadingFormatter::values()
{
    QFETCH(double, x);
    QFETCH(QString, csv);

    QCOMPARE(ReadingFormatter(ReadingFormatter::Format::Csv).line(7, x, 2, 3), csv);

    const QString json = ReadingFormatter(ReadingFormatter::Format::Json).line(7, x, 2, 3);
    QJsonParseError error;
    // The parse error is checked on its own, since fromJson() gives an empty object for broken
    // text. A missing x would be undefined and not null, so the isNull() check below asks for the
    // key to be there with the value null.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json));
    QCOMPARE(object.value(QStringLiteral("timestamp_us")).toInt(), 7);
    // Nine digits give back the single-precision value.
    if (qIsFinite(x))
        QCOMPARE(float(object.value(QStringLiteral("x")).toDouble()), float(x));
    else
        QVERIFY(object.value(QStringLiteral("x")).isNull());
    QCOMPARE(object.value(QStringLiteral("z")).toDouble(), 3.);
}

QTEST_APPLESS_MAIN(tst_ReadingFormatter)
#include "tst_readingformatter.moc"
