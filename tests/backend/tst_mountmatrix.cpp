// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/mountmatrix.h"

#include <QtTest>

class tst_MountMatrix : public QObject
{
    Q_OBJECT

private slots:
    void fromText_data();
    void fromText();
    void applied_data();
    void applied();
    void inverted_data();
    void inverted();
};

using Rows = QVector<double>;

void tst_MountMatrix::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Rows>("rows");

    const Rows rotated { 0, 1, 0, -1, 0, 0, 0, 0, 1 };
    QTest::newRow("hwdb style") << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << true << rotated;
    QTest::newRow("no blanks") << QStringLiteral("0,1,0;-1,0,0;0,0,1") << true << rotated;
    QTest::newRow("blanks and tabs everywhere")
        << QStringLiteral(" 0 ,\t1,0 ;  -1,0, 0;0,0 ,1 ") << true << rotated;
    QTest::newRow("decimals and signs")
        << QStringLiteral("0.5, -0.866025, 0; +0.866025, .5, 0; 0, 0, 1.0") << true
        << Rows { 0.5, -0.866025, 0, 0.866025, 0.5, 0, 0, 0, 1 };
    QTest::newRow("exponent") << QStringLiteral("1e0,0,0;0,1,0;0,0,-1E0") << true
                              << Rows { 1, 0, 0, 0, 1, 0, 0, 0, -1 };

    for (const char *text :
         { "", " ", "1,0,0;0,1,0", "1,0,0;0,1,0;0,0,1;", "1,0,0;;0,0,1", ";;", "1,0;0,1,0;0,0,1",
           "1,0,0,0;0,1,0;0,0,1", "1,0,0;0,1,0;0,0,", "1 0 0;0 1 0;0 0 1", "nan,0,0;0,1,0;0,0,1",
           "inf,0,0;0,1,0;0,0,1", "1e999,0,0;0,1,0;0,0,1", "x,0,0;0,1,0;0,0,1" })
        QTest::newRow(text) << QString::fromLatin1(text) << false << Rows();
}

void tst_MountMatrix::fromText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(Rows, rows);

    const std::optional<MountMatrix> matrix = MountMatrix::fromText(text);
    QCOMPARE(matrix.has_value(), valid);
    for (int i = 0; valid && i < 9; ++i)
        QCOMPARE(matrix->at(i / 3, i % 3), rows[i]);
}

void tst_MountMatrix::applied_data()
{
    QTest::addColumn<QString>("matrix");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    // Applied to (1.5, -2, 9.75). The chip's x is the device's y, its y the device's -x.
    QTest::newRow("rotation") << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << -2. << -1.5
                              << 9.75;
    // Products that overflow count as 0, like a field that is no finite number.
    QTest::newRow("overflow to infinity")
        << QStringLiteral("0, 0, 1e308; 0, -1e308, 0; 0, 0, 1e308") << 0. << 0. << 0.;
    QTest::newRow("overflow to nan: infinity less infinity")
        << QStringLiteral("0, 1e308, 1e308; 0, 1, 0; 0, 0, 1") << 0. << -2. << 9.75;
}

void tst_MountMatrix::applied()
{
    QFETCH(QString, matrix);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);

    const std::optional<MountMatrix> mounting = MountMatrix::fromText(matrix);
    QVERIFY(mounting);
    const AccelerationValues values = mounting->applied({ 1.5, -2, 9.75 });
    QCOMPARE(values.x, x);
    QCOMPARE(values.y, y);
    QCOMPARE(values.z, z);
}

void tst_MountMatrix::inverted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("invertible");

    QTest::newRow("rotation") << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << true;
    QTest::newRow("mirror") << QStringLiteral("-1, 0, 0; 0, 1, 0; 0, 0, 1") << true;
    QTest::newRow("tilted and scaled")
        << QStringLiteral("0.5, -0.866025, 0; 0.866025, 0.5, 0.2; 0, 0, 2") << true;
    QTest::newRow("singular") << QStringLiteral("1, 0, 0; 2, 0, 0; 0, 0, 1") << false;
}

void tst_MountMatrix::inverted()
{
    QFETCH(QString, text);
    QFETCH(bool, invertible);

    const std::optional<MountMatrix> matrix = MountMatrix::fromText(text);
    QVERIFY(matrix);
    const std::optional<MountMatrix> inverse = matrix->inverted();
    QCOMPARE(inverse.has_value(), invertible);
    if (!invertible)
        return;
    const AccelerationValues there = matrix->applied({ 1.5, -2, 9.75 });
    const AccelerationValues back = inverse->applied(there);
    QVERIFY(qAbs(back.x - 1.5) < 1e-12);
    QVERIFY(qAbs(back.y + 2) < 1e-12);
    QVERIFY(qAbs(back.z - 9.75) < 1e-12);
}

QTEST_APPLESS_MAIN(tst_MountMatrix)
#include "tst_mountmatrix.moc"
