// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linefile/samplelineparser.h"
#include "values/asciifloat.h"

#include <QtTest>

#include <cmath>
#include <cstring>

// Checks how a line of text becomes three acceleration values, and how its numbers and its
// delimiter are read on the way. Each sample line goes through both parse() and parseAsText(),
// which must agree with each other before the result is held against the row. Values come out
// divided by the divisor and negated, so the expected numbers carry the opposite sign to the text
// when the divisor is positive. Number reading is compared with Qt's own conversion rather than
// with a table of results.
class tst_SampleLineParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void delimiterWhitespace_data();
    void delimiterWhitespace();
    void asciiNumbersAsQtReadsThem_data();
    void asciiNumbersAsQtReadsThem();
};

namespace {

// A first line of exactly `length` bytes, "1,2," and zeros, whose last byte is `last`.
QByteArray lineEndingIn(int length, char last)
{
    // The prefix takes 4 bytes and the last byte 1, so length has to be at least 5. The third
    // field is zeros up to its last digit: it reads as 7 if that byte counts and as 0 if it is cut
    // off.
    QByteArray line("1,2,");
    line += QByteArray(length - line.size() - 1, '0');
    line += last;
    return line;
}

} // namespace

void tst_SampleLineParser::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("delimiter");
    // A row's literals must have exactly the type of their column, as the stream operator does not
    // convert: hence 1.f here and -0. with its point below. An integer -0 would lose its sign as
    // well.
    QTest::addColumn<float>("divisor");
    // Where this is false, x, y and z are only fillers, since a row has to fill every column.
    QTest::addColumn<bool>("hasReading");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    const QString comma = QStringLiteral(",");
    const QString blank = QStringLiteral(" ");

    QTest::newRow("parentheses") << QByteArray("(12,-34,980)\n") << comma << 1.f << true << -12.
                                 << 34. << -980.;
    QTest::newRow("bare") << QByteArray("12,-34,980\n") << comma << 1.f << true << -12. << 34.
                          << -980.;
    // 12 / 4 is 3, negated -3; -34 / 4 is -8.5, negated 8.5.
    QTest::newRow("brackets, divisor 4")
        << QByteArray("[12,-34,980]\n") << comma << 4.f << true << -3. << 8.5 << -245.;
    QTest::newRow("braces") << QByteArray("{12,-34,980}\n") << comma << 1.f << true << -12. << 34.
                            << -980.;
    QTest::newRow("angle brackets")
        << QByteArray("<12,-34,980>\n") << comma << 1.f << true << -12. << 34. << -980.;
    // Runs of blanks count as one and those at the ends are dropped; otherwise the first field
    // would be empty and read as 0.
    QTest::newRow("runs of blanks, blank delimiter")
        << QByteArray("  12   -34  980 \n") << blank << 1.f << true << -12. << 34. << -980.;
    QTest::newRow("leading minus kept, zero negated")
        << QByteArray("-5,0,9\n") << comma << 1.f << true << 5. << -0. << -9.;
    // Taking off the outer pair leaves "(1", "2" and "3)": the first and the last are not numbers
    // and count as 0, which the negation turns into -0.
    QTest::newRow("one wrapping character per end only")
        << QByteArray("((1,2,3))\n") << comma << 1.f << true << -0. << -2. << -0.;
    QTest::newRow("fourth field ignored")
        << QByteArray("1,2,3,4\n") << comma << 1.f << true << -1. << -2. << -3.;
    QTest::newRow("divisor -1 cancels the negation")
        << QByteArray("1,2,3\n") << comma << -1.f << true << 1. << 2. << 3.;
    // 10 / -4 is -2.5, negated 2.5: the divisor's sign and the negation both apply.
    QTest::newRow("negative divisor, fractions")
        << QByteArray("10,-20,30\n") << comma << -4.f << true << 2.5 << -5. << 7.5;
    // The point must not be taken for a wrapping character, or .5 would be read as 5.
    QTest::newRow("leading point begins a number")
        << QByteArray(".5,1,2\n") << comma << 1.f << true << -0.5 << -1. << -2.;
    QTest::newRow("leading plus begins a number")
        << QByteArray("+5,1,2\n") << comma << 1.f << true << -5. << -1. << -2.;
    QTest::newRow("empty delimiter means comma")
        << QByteArray("(12,-34,980)\n") << QString() << 1.f << true << -12. << 34. << -980.;
    QTest::newRow("tab separated, tab delimiter")
        << QByteArray("1\t2\t3\n") << QStringLiteral("\t") << 1.f << true << -1. << -2. << -3.;
    QTest::newRow("empty line") << QByteArray() << comma << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("lone line feed") << QByteArray("\n") << comma << 1.f << false << 0. << 0. << 0.;

    QTest::newRow("CR LF") << QByteArray("(1,2,3)\r\n") << comma << 1.f << true << -1. << -2.
                           << -3.;
    // A carriage return alone does not end the line, so the third field holds both 3 and 4 and is
    // no number.
    QTest::newRow("CR only: one line")
        << QByteArray("1,2,3\r4,5,6\r") << comma << 1.f << true << -1. << -2. << -0.;
    QTest::newRow("second line ignored")
        << QByteArray("1,2,3\n4,5,6\n") << comma << 1.f << true << -1. << -2. << -3.;
    // The size is given because QByteArray would otherwise stop at the NUL itself, and the parser
    // would never see what follows it.
    QTest::newRow("NUL ends the line")
        << QByteArray("1,2,3\0,9\n", 9) << comma << 1.f << true << -1. << -2. << -3.;
    QTest::newRow("NUL leaves two fields")
        << QByteArray("1,2\0,3\n", 7) << comma << 1.f << false << 0. << 0. << 0.;
    // The literal is split because "\01" would be read as a single octal escape.
    QTest::newRow("NUL first") << QByteArray("\0"
                                             "1,2,3\n",
                                             7)
                               << comma << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("blanks and tabs inside")
        << QByteArray("( 1 ,\t2 ,  3 )\n") << comma << 1.f << true << -1. << -2. << -3.;
    QTest::newRow("several-character delimiter")
        << QByteArray("1::-2::3\n") << QStringLiteral("::") << 1.f << true << -1. << 2. << -3.;
    // The fields are 1, empty, 2, empty and 3. The first three count, so the empty one becomes y
    // and 2 becomes z.
    QTest::newRow("empty fields kept")
        << QByteArray("1;;2;;3\n") << QStringLiteral(";") << 1.f << true << -1. << -0. << -2.;
    // The literal is split so that the digit after each delimiter is not drawn into the
    // hexadecimal escape before it.
    QTest::newRow("non-ASCII delimiter")
        << QByteArray("1\xc2\xa7"
                      "2\xc2\xa7"
                      "3\n")
        << QStringLiteral("\u00a7") << 1.f << true << -1. << -2. << -3.;
    // The delimiter becomes a comma and one blank, and the line's own whitespace shrinks in the
    // same way, so the two meet.
    QTest::newRow("delimiter with whitespace, matched as simplified")
        << QByteArray("1,  2,\t3\n") << QStringLiteral(",\t") << 1.f << true << -1. << -2. << -3.;
    QTest::newRow("non-number field")
        << QByteArray("1,x,3\n") << comma << 1.f << true << -1. << -0. << -3.;
    // No accelerometer gives these: they count as 0 like any field that is not a number.
    QTest::newRow("nan and beyond the float range")
        << QByteArray("(nan,1e39,-1e39)\n") << comma << 1.f << true << -0. << -0. << -0.;
    // Qt's conversion accepts these words as numbers, so being readable is not enough: the value
    // must be finite too. -inf gives -0 like the others, as it is replaced by 0 before the
    // negation.
    QTest::newRow("infinities") << QByteArray("inf,-inf,+inf\n") << comma << 1.f << true << -0.
                                << -0. << -0.;
    // 0 / -1 is -0, and the negation makes it +0, hence the positive zeros here.
    QTest::newRow("non-finite with a negative divisor")
        << QByteArray("NaN,INF,5\n") << comma << -1.f << true << 0. << 0. << 5.;
    // The expected values are rounded to float before they are widened, because the numbers in the
    // text are read as floats. The last one is so small that it is subnormal, and it must not be
    // flushed to 0.
    QTest::newRow("largest float kept")
        << QByteArray("3.4028234e38,-3.4028234e38,1e-45\n") << comma << 1.f << true
        << double(-3.4028234e38f) << double(3.4028234e38f) << double(-1e-45f);
    // A missing field means no reading at all, unlike a field that is there but is not a number.
    QTest::newRow("fewer than three fields")
        << QByteArray("1,2\n") << comma << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("one field") << QByteArray("7\n") << comma << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("delimiter not in line")
        << QByteArray("1,2,3\n") << QStringLiteral(";") << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("only whitespace")
        << QByteArray(" \t \r\n") << comma << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("single wrapping character")
        << QByteArray("(\n") << comma << 1.f << false << 0. << 0. << 0.;
    QTest::newRow("wrapping pair only")
        << QByteArray("()\n") << comma << 1.f << false << 0. << 0. << 0.;

    // Only the first 4096 bytes of a line count.
    QTest::newRow("4095 bytes and line feed") << lineEndingIn(4095, '7') + '\n'
                                              << comma << 1.f << true << -1. << -2. << -7.;
    QTest::newRow("4096 bytes") << lineEndingIn(4096, '7') << comma << 1.f << true << -1. << -2.
                                << -7.;
    QTest::newRow("4096 bytes and line feed") << lineEndingIn(4096, '7') + '\n'
                                              << comma << 1.f << true << -1. << -2. << -7.;
    // The 7 is byte 4097, so only zeros are left of the third field.
    QTest::newRow("4097 bytes: last byte cut") << lineEndingIn(4097, '7') + '\n'
                                               << comma << 1.f << true << -1. << -2. << -0.;
    // 5 bytes, 2497 times 2 bytes and the line feed make 5000. The cut falls among the extra
    // fields, which are ignored anyway.
    QTest::newRow("5000 bytes, extra fields beyond the limit")
        << QByteArray("1,2,3") + QByteArray(",4").repeated(2497) + '\n'
        << comma << 1.f << true << -1. << -2. << -3.;
    // The closing parenthesis lies beyond the limit, so the opening one has to be taken off
    // without its partner.
    QTest::newRow("5000 bytes, blanks beyond the limit")
        << QByteArray("(1,2,3") + QByteArray(4992, ' ') + ")\n"
        << comma << 1.f << true << -1. << -2. << -3.;
}

void tst_SampleLineParser::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, delimiter);
    QFETCH(float, divisor);
    QFETCH(bool, hasReading);

    SampleLineParser parser(delimiter, divisor);
    const std::optional<AccelerationValues> values = parser.parse(line);
    QCOMPARE(values.has_value(), hasReading);
    // ASCII lines take a short path of their own; the long one must agree.
    const std::optional<AccelerationValues> asText
        = parser.parseAsText(line.constData(), line.size());
    QCOMPARE(asText.has_value(), hasReading);
    if (hasReading) {
        // QCOMPARE takes 0 and -0 for equal, so these three lines cannot tell the paths apart in
        // the sign of a zero; the sign bits below do.
        QCOMPARE(asText->x, values->x);
        QCOMPARE(asText->y, values->y);
        QCOMPARE(asText->z, values->z);
        QCOMPARE(std::signbit(asText->x), std::signbit(values->x));
        QCOMPARE(std::signbit(asText->y), std::signbit(values->y));
        QCOMPARE(std::signbit(asText->z), std::signbit(values->z));
    }
    // Without a reading the optional is empty and must not be dereferenced.
    if (!hasReading)
        return;

    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QCOMPARE(values->x, x);
    QCOMPARE(values->y, y);
    QCOMPARE(values->z, z);
    // A parsed zero is negated too: compare the sign bits as well.
    QCOMPARE(std::signbit(values->x), std::signbit(x));
    QCOMPARE(std::signbit(values->y), std::signbit(y));
    QCOMPARE(std::signbit(values->z), std::signbit(z));
}

// Whitespace in a delimiter is reduced as in a line, one blank for each run, but a blank at either
// end stays because it is part of what separates the fields.
void tst_SampleLineParser::delimiterWhitespace_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("no whitespace") << QStringLiteral(";:") << QStringLiteral(";:");
    QTest::newRow("empty: comma") << QString() << QStringLiteral(",");
    QTest::newRow("tab") << QStringLiteral("\t") << QStringLiteral(" ");
    QTest::newRow("inner run") << QStringLiteral(",\t \t,") << QStringLiteral(", ,");
    // Trimming the ends as QString::simplified() does would leave only the semicolon.
    QTest::newRow("ends kept, not trimmed") << QStringLiteral("  ;\n") << QStringLiteral(" ; ");
    QTest::newRow("line break") << QStringLiteral("\r\n") << QStringLiteral(" ");
}

void tst_SampleLineParser::delimiterWhitespace()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, normalised);
    QCOMPARE(SampleLineParser(delimiter, 1).delimiter(), normalised);
}

// The text is the only column: the expected number and whether it is valid are asked of Qt when
// the row runs.
void tst_SampleLineParser::asciiNumbersAsQtReadsThem_data()
{
    QTest::addColumn<QByteArray>("text");

    // Qt itself is the reference; these are the forms where a reader of its own goes wrong.
    for (const char *text : { "1.5",
                              " -2 ",
                              "\t+7\r",
                              "+.5",
                              "5.",
                              "-.5e-3",
                              "1e5",
                              "1E+05",
                              "007",
                              "16777217",
                              "999999999",
                              "1234567890",
                              "-",
                              "+",
                              "-0",
                              "+0.0",
                              "0.1",
                              "3.4028234e38",
                              "3.4028235e38",
                              "3.40282357e38",
                              "1e39",
                              "-1e39",
                              "1e400",
                              "1.4e-45",
                              "7e-46",
                              "1e-50",
                              "-1e-50",
                              "1e-310",
                              "1e-400",
                              "-1e-400",
                              "0e-999",
                              "2.00000011920928955078125",
                              "1.00000005960464477539062500000001",
                              "123456789012345678901234567890123456789012345678901234567890",
                              "",
                              " ",
                              ".",
                              "e5",
                              "1e",
                              "1e+",
                              "--1",
                              "+-1",
                              "1-",
                              "1.5.5",
                              "1,5",
                              "1 5",
                              "0x10",
                              "0x1p3",
                              "inf",
                              "-inf",
                              "INF",
                              "infinity",
                              "nan",
                              "NaN",
                              "-nan",
                              "1e5x",
                              "١" })
        QTest::newRow(text) << QByteArray(text);
}

void tst_SampleLineParser::asciiNumbersAsQtReadsThem()
{
    QFETCH(QByteArray, text);

    bool expectedOk = false;
    // Latin-1 makes one character of each byte, so both readers get the same count. The last row,
    // a digit outside ASCII, arrives as two characters, and both must refuse it.
    const float expected = QString::fromLatin1(text.constData(), text.size()).toFloat(&expectedOk);
    // Starts as the opposite of what is expected, so that a reader that never sets it fails the
    // test.
    bool ok = !expectedOk;
    const float value = asciiToFloat(text.constData(), text.size(), &ok);
    QCOMPARE(ok, expectedOk);
    // Comparing the bytes tells -0 from 0 and lets a NaN match itself, which == would not. The
    // value must agree even where ok is false. Nine significant digits in the message are enough
    // to tell any two floats apart.
    QVERIFY2(
        std::memcmp(&value, &expected, sizeof value) == 0,
        qPrintable(QStringLiteral("%1 against %2").arg(value, 0, 'g', 9).arg(expected, 0, 'g', 9)));
}

QTEST_APPLESS_MAIN(tst_SampleLineParser)
#include "tst_samplelineparser.moc"
