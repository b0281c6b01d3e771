// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Arbitrary bytes as a sample line, with the divisor and the delimiter taken from the input too.
// Input: one byte divisor (signed, 0 meaning 1 as in the backend), one byte delimiter length
// (modulo 8), that many bytes of delimiter (UTF-8), then the line.
//
// Three properties: the parser's short path for ASCII agrees bit for bit with its long path
// through QString; the long path agrees with the rules recomputed here with QString::split; and
// the short path's number conversion agrees with QString::toFloat on the line's bytes.

#include "linefile/samplelineparser.h"
#include "values/asciifloat.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// The line as the parser is to see it: at most the limit, up to the line feed, before any NUL.
QString simplifiedFirstLine(const QByteArray &bytes)
{
    QByteArray line = bytes.left(SampleLineParser::maxLineLength);
    const int lineFeed = line.indexOf('\n');
    if (lineFeed >= 0)
        line.truncate(lineFeed + 1);
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    return QString::fromUtf8(line).simplified();
}

// The fields after the wrapping characters are gone; empty when the text is.
QStringList fieldsOf(QString text, const QString &delimiter)
{
    if (text.isEmpty())
        return {};
    const QChar first = text.front();
    if (!first.isNumber() && first != QLatin1Char('-') && first != QLatin1Char('+')
        && first != QLatin1Char('.'))
        text.remove(0, 1);
    if (text.isEmpty())
        return {};
    if (!text.back().isNumber())
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(delimiter);
}

// A field that is not a finite number counts as 0.
float fieldValue(const QString &field)
{
    bool ok = false;
    const float value = field.toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.f;
}

bool sameFloat(double published, float expected)
{
    return float(published) == expected && std::signbit(published) == std::signbit(expected)
        && double(float(published)) == published;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameValues(const std::optional<AccelerationValues> &a,
                const std::optional<AccelerationValues> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (sameBits(a->x, b->x) && sameBits(a->y, b->y) && sameBits(a->z, b->z));
}

void checkNumberConversion(const QByteArray &text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return;
    }
    bool expectedOk = false;
    const float expected = QString::fromLatin1(text.constData(), text.size()).toFloat(&expectedOk);
    bool ok = !expectedOk;
    const float value = asciiToFloat(text.constData(), text.size(), &ok);
    check(ok == expectedOk && std::memcmp(&value, &expected, sizeof value) == 0,
          "asciiToFloat gives what QString::toFloat gives");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int8_t divisorByte = int8_t(data[0]);
    const float divisor = divisorByte == 0 ? 1.f : float(divisorByte);
    const size_t delimiterLength = std::min<size_t>(data[1] % 8, size - 2);
    const QString delimiter
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), int(delimiterLength));
    const QByteArray line(reinterpret_cast<const char *>(data + 2 + delimiterLength),
                          int(size - 2 - delimiterLength));

    SampleLineParser parser(delimiter, divisor);
    bool allNumbers = false;
    const std::optional<AccelerationValues> values = parser.parse(line, &allNumbers);
    bool allNumbersAsText = false;
    check(sameValues(values, parser.parseAsText(line.constData(), line.size(), &allNumbersAsText)),
          "the short path and the long path agree");
    check(!values || allNumbers == allNumbersAsText,
          "the two paths agree on whether every field is a number");
    check(SampleLineParser::quotedStart(line.constData(), line.size()).size() <= 4 * 40,
          "a line's start for a message is short");
    checkNumberConversion(line.left(64));

    const QStringList fields = fieldsOf(simplifiedFirstLine(line), parser.delimiter());
    check(values.has_value() == (fields.size() >= 3),
          "a reading exactly when the line has three fields or more");
    if (!values)
        return 0;
    const qreal published[3] = { values->x, values->y, values->z };
    for (int i = 0; i < 3; ++i)
        check(std::isfinite(published[i])
                  && sameFloat(published[i], -fieldValue(fields.at(i)) / divisor),
              "each value is the negated field divided by the divisor, and finite");
    return 0;
}
