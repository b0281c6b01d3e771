// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef SAMPLELINEPARSER_H
#define SAMPLELINEPARSER_H

#include "values/accelerationvalues.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Turns the first line of a sample file into acceleration values: no I/O, no state between lines.
// A line file source has a copy of its own, used on the thread that reads it.
class SampleLineParser
{
public:
    // Longest first line that is looked at; the rest is ignored.
    static constexpr int maxLineLength = 4096;

    SampleLineParser() = default;
    // An empty delimiter means ",".
    SampleLineParser(const QString &delimiter, float divisor);

    // The delimiter as it is matched: every run of whitespace in it is one blank, like in the line.
    QString delimiter() const { return m_delimiter; }
    float divisor() const { return m_divisor; }

    // Nothing when the line is empty or holds fewer than three fields. A field that is not a
    // finite number counts as 0, and makes *allNumbers false. Not const: the decoded line's
    // storage is reused from one line to the next.
    std::optional<AccelerationValues> parse(const char *line, int length,
                                            bool *allNumbers = nullptr);
    std::optional<AccelerationValues> parse(const QByteArray &line, bool *allNumbers = nullptr)
    {
        return parse(line.constData(), line.size(), allNumbers);
    }

    // The same, always the long way: decoded into a QString, simplified and split there. parse()
    // takes it only for lines or delimiters beyond ASCII; the fuzzer holds the two to each other.
    std::optional<AccelerationValues> parseAsText(const char *line, int length,
                                                  bool *allNumbers = nullptr);

    // The start of the line for a message: its first line, at most 40 bytes of it, control bytes
    // as \xNN; empty when it holds nothing but blanks.
    static QByteArray quotedStart(const char *line, int length);

private:
    static int firstLineLength(const char *data, int size);
    std::optional<AccelerationValues> parseAscii(const char *line, int length,
                                                 bool *allNumbers) const;
    std::optional<AccelerationValues> parseText(const char *line, int length, bool *allNumbers);
    void decode(const char *data, int length);
    qreal scaled(float value, bool ok, bool *allNumbers) const;

    QString m_delimiter = QStringLiteral(",");
    // The delimiter's bytes when it is ASCII, else empty.
    QByteArray m_asciiDelimiter;
    float m_divisor = 1;
    QString m_text;
};

#endif
