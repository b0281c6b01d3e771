#include "asciifloat.h"

#include <QString>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-] digits [. digits] [(e|E) [+-] digits], with a digit before or after the point: the plain
// decimal numbers that a correctly rounding strtod and Qt read alike. Everything else (hexadecimal,
// "inf", "nan", stray characters) is left to Qt.
bool isPlainDecimal(const char *begin, const char *end)
{
    const char *p = begin;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    int digits = 0;
    while (p != end && isDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && isDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p != end && isDigit(*p))
            ++p;
    }
    return p == end;
}

// Made once: the host application may have set a locale whose decimal point is not '.'.
locale_t cNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

float qtToFloat(const char *text, int length, bool *ok)
{
    return QString::fromLatin1(text, length).toFloat(ok);
}

} // namespace

float asciiToFloat(const char *text, int length, bool *ok)
{
    const char *begin = text;
    const char *end = text + length;
    while (begin != end && isAsciiSpace(*begin))
        ++begin;
    while (end != begin && isAsciiSpace(end[-1]))
        --end;

    char number[64];
    const locale_t locale = cNumericLocale();
    if (!isPlainDecimal(begin, end) || end - begin >= int(sizeof number) || !locale)
        return qtToFloat(text, length, ok);
    std::memcpy(number, begin, size_t(end - begin));
    number[end - begin] = '\0';

    errno = 0;
    const double value = strtod_l(number, nullptr, locale);
    // Qt's rules from here on: a nonzero number that comes out as zero, or beyond the float range,
    // fails, the first as 0 and the second as an infinity.
    if (errno == ERANGE && value == 0) {
        *ok = false;
        return 0;
    }
    if (std::fabs(value) > double(FLT_MAX)) {
        *ok = false;
        return value < 0 ? -HUGE_VALF : HUGE_VALF;
    }
    if (value != 0 && float(value) == 0) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return float(value);
}
