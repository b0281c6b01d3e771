// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linefile/samplelineparser.h"

#include "qtcompat.h"
#include "values/asciifloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QString withWhitespaceRunsAsBlanks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool inWhitespace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!inWhitespace)
                result.append(QLatin1Char(' '));
            inWhitespace = true;
        } else {
            result.append(c);
            inWhitespace = false;
        }
    }
    return result;
}

// Characters that can begin a number and so must not be taken for a wrapping character.
bool canBeginNumber(QChar c)
{
    return c.isNumber() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
}

// What canBeginNumber says of an ASCII character.
bool canBeginNumber(char c)
{
    return isAsciiDigit(c) || c == '-' || c == '+' || c == '.';
}

bool isAscii(const char *data, int length)
{
    return std::all_of(data, data + length,
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

SampleLineParser::SampleLineParser(const QString &delimiter, float divisor)
    : m_delimiter(delimiter.isEmpty() ? QStringLiteral(",") : withWhitespaceRunsAsBlanks(delimiter))
    , m_divisor(divisor)
{
    const QByteArray bytes = m_delimiter.toLatin1();
    if (isAscii(bytes.constData(), bytes.size()) && QString::fromLatin1(bytes) == m_delimiter)
        m_asciiDelimiter = bytes;
}

int SampleLineParser::firstLineLength(const char *data, int size)
{
    size_t length = size_t(qBound(0, size, maxLineLength));
    if (const void *lineFeed = std::memchr(data, '\n', length))
        length = size_t(static_cast<const char *>(lineFeed) - data) + 1;
    if (const void *nul = std::memchr(data, '\0', length))
        length = size_t(static_cast<const char *>(nul) - data);
    return int(length);
}

// The device's axes point the other way. A field that is no number counts as 0, and so does one
// that no accelerometer can give: "nan", "inf", or beyond the float range.
qreal SampleLineParser::scaled(float value, bool ok, bool *allNumbers) const
{
    const bool number = ok && std::isfinite(value);
    if (!number && allNumbers)
        *allNumbers = false;
    const float negated = -(number ? value : 0.f);
    return qreal(negated / m_divisor);
}

std::optional<AccelerationValues> SampleLineParser::parse(const char *data, int size,
                                                          bool *allNumbers)
{
    if (allNumbers)
        *allNumbers = true;
    const int length = firstLineLength(data, size);
    if (!m_asciiDelimiter.isEmpty() && isAscii(data, length))
        return parseAscii(data, length, allNumbers);
    return parseText(data, length, allNumbers);
}

std::optional<AccelerationValues> SampleLineParser::parseAsText(const char *data, int size,
                                                                bool *allNumbers)
{
    if (allNumbers)
        *allNumbers = true;
    return parseText(data, firstLineLength(data, size), allNumbers);
}

QByteArray SampleLineParser::quotedStart(const char *data, int size)
{
    int length = firstLineLength(data, size);
    while (length > 0 && isAsciiSpace(data[length - 1]))
        --length;
    int begin = 0;
    while (begin < length && isAsciiSpace(data[begin]))
        ++begin;
    QByteArray quoted;
    for (int i = begin; i < std::min(length, begin + 40); ++i) {
        const uchar byte = uchar(data[i]);
        if (byte < 0x20 || byte == 0x7f)
            quoted += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            quoted += char(byte);
    }
    return quoted;
}

// The same steps as parseAsText(), on the bytes: sample lines are ASCII as a rule.
std::optional<AccelerationValues> SampleLineParser::parseAscii(const char *data, int length,
                                                               bool *allNumbers) const
{
    // Simplified: no whitespace at the ends, each inner run of it one blank.
    char text[maxLineLength];
    int size = 0;
    for (int i = 0; i < length; ++i) {
        if (!isAsciiSpace(data[i]))
            text[size++] = data[i];
        else if (size > 0 && text[size - 1] != ' ')
            text[size++] = ' ';
    }
    if (size > 0 && text[size - 1] == ' ')
        --size;
    if (size == 0)
        return std::nullopt;

    // One wrapping character at each end.
    const int first = canBeginNumber(text[0]) ? 0 : 1;
    if (size == first)
        return std::nullopt;
    if (!isAsciiDigit(text[size - 1]))
        --size;
    if (size == first)
        return std::nullopt;

    // The first three fields of a split at the delimiter that keeps empty parts.
    const char *const end = text + size;
    const char *const delimiter = m_asciiDelimiter.constData();
    const char *const delimiterEnd = delimiter + m_asciiDelimiter.size();
    const char *fieldBegin[3];
    const char *fieldEnd[3];
    const char *start = text + first;
    for (int field = 0; field < 3; ++field) {
        const char *found = std::search(start, end, delimiter, delimiterEnd);
        if (found == end && field < 2)
            return std::nullopt;
        fieldBegin[field] = start;
        fieldEnd[field] = found;
        if (found == end)
            break;
        start = found + m_asciiDelimiter.size();
    }

    qreal values[3];
    for (int field = 0; field < 3; ++field) {
        bool ok = false;
        const float value
            = asciiToFloat(fieldBegin[field], int(fieldEnd[field] - fieldBegin[field]), &ok);
        values[field] = scaled(value, ok, allNumbers);
    }
    return AccelerationValues { values[0], values[1], values[2] };
}

void SampleLineParser::decode(const char *data, int length)
{
    // Sample lines are ASCII as a rule, and ASCII is its own UTF-8: copied into the storage the
    // previous line left, it needs no allocation.
    if (!isAscii(data, length)) {
        m_text = QString::fromUtf8(data, length);
        return;
    }
    m_text.resize(length);
    QChar *out = m_text.data();
    for (int i = 0; i < length; ++i)
        out[i] = QLatin1Char(data[i]);
}

// The steps of parseAsText() on the first line, already cut.
std::optional<AccelerationValues> SampleLineParser::parseText(const char *data, int length,
                                                              bool *allNumbers)
{
    decode(data, length);
    m_text = std::move(m_text).simplified();
    if (m_text.isEmpty())
        return std::nullopt;
    // One wrapping character at each end, such as the parentheses of "(12,-34,980)". The leading
    // one is skipped rather than removed: Qt 6 would keep the room it leaves in front, and
    // reallocate once the next lines have used up the room behind.
    const int first = canBeginNumber(m_text.front()) ? 0 : 1;
    if (m_text.size() == first)
        return std::nullopt;
    if (!m_text.back().isNumber())
        m_text.chop(1);
    if (m_text.size() == first)
        return std::nullopt;

    // The first three fields of a split at the delimiter that keeps empty parts.
    SubString fields[3];
    int start = first;
    for (int field = 0; field < 3; ++field) {
        const int end = m_text.indexOf(m_delimiter, start);
        if (end < 0) {
            if (field < 2)
                return std::nullopt;
            fields[field] = subString(m_text, start);
            break;
        }
        fields[field] = subString(m_text, start, end - start);
        start = end + m_delimiter.size();
    }

    qreal values[3];
    for (int field = 0; field < 3; ++field) {
        bool ok = false;
        const float value = fields[field].toFloat(&ok);
        values[field] = scaled(value, ok, allNumbers);
    }
    return AccelerationValues { values[0], values[1], values[2] };
}
