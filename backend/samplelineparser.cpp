#include "samplelineparser.h"

#include <QVector>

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

} // namespace

SampleLineParser::SampleLineParser(const QString &delimiter, float divisor)
    : m_delimiter(withWhitespaceRunsAsBlanks(delimiter))
    , m_divisor(divisor)
{ }

std::optional<AccelerationValues> SampleLineParser::parse(const QByteArray &line) const
{
    const char *data = line.constData();
    size_t length = size_t(qMin(line.size(), maxLineLength));
    if (const void *lineFeed = std::memchr(data, '\n', length))
        length = size_t(static_cast<const char *>(lineFeed) - data) + 1;
    if (const void *nul = std::memchr(data, '\0', length))
        length = size_t(static_cast<const char *>(nul) - data);

    QString text = QString::fromUtf8(data, int(length)).simplified();
    if (text.isEmpty())
        return std::nullopt;
    // One wrapping character at each end, such as the parentheses of "(12,-34,980)".
    if (!canBeginNumber(text.front()))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    if (!text.back().isNumber())
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;

    const QVector<QStringRef> fields = text.splitRef(m_delimiter);
    if (fields.size() < 3)
        return std::nullopt;

    // The device's axes point the other way; a field that is no number counts as 0.
    const auto scaled = [this](const QStringRef &field) {
        const float negated = -field.toFloat();
        return qreal(negated / m_divisor);
    };
    return AccelerationValues { scaled(fields.at(0)), scaled(fields.at(1)), scaled(fields.at(2)) };
}
