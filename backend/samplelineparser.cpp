#include "samplelineparser.h"

#include "qtcompat.h"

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

} // namespace

SampleLineParser::SampleLineParser(const QString &delimiter, float divisor)
    : m_delimiter(delimiter.isEmpty() ? QStringLiteral(",") : withWhitespaceRunsAsBlanks(delimiter))
    , m_divisor(divisor)
{ }

void SampleLineParser::decode(const char *data, int length)
{
    // Sample lines are ASCII as a rule, and ASCII is its own UTF-8: copied into the storage the
    // previous line left, it needs no allocation.
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            m_text = QString::fromUtf8(data, length);
            return;
        }
    }
    m_text.resize(length);
    QChar *out = m_text.data();
    for (int i = 0; i < length; ++i)
        out[i] = QLatin1Char(data[i]);
}

std::optional<AccelerationValues> SampleLineParser::parse(const char *data, int size)
{
    size_t length = size_t(qBound(0, size, maxLineLength));
    if (const void *lineFeed = std::memchr(data, '\n', length))
        length = size_t(static_cast<const char *>(lineFeed) - data) + 1;
    if (const void *nul = std::memchr(data, '\0', length))
        length = size_t(static_cast<const char *>(nul) - data);

    decode(data, int(length));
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

    // The device's axes point the other way. A field that is no number counts as 0, and so does
    // one that no accelerometer can give: "nan", "inf", or beyond the float range.
    const auto scaled = [this](SubString field) {
        bool ok = false;
        const float value = field.toFloat(&ok);
        const float negated = -(ok && std::isfinite(value) ? value : 0.f);
        return qreal(negated / m_divisor);
    };
    return AccelerationValues { scaled(fields[0]), scaled(fields[1]), scaled(fields[2]) };
}
