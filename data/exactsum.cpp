/*
 * Adds decimal figures without binary rounding drift. Each finite addend is written as
 * 15-significant-digit scientific text, and those digits become a 128-bit integer with a decimal
 * scale. Both that addend and the running total are brought to the finer scale before being added.
 * A plain double sum runs alongside and is what value() returns once any step overflows or meets a
 * non-finite value.
 */
#include "data/exactsum.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tabel {

namespace {

constexpr int significantDigits = 15;
// 10^38 is the largest power of ten below 2^127.
constexpr int maxPower = 38;

// Multiplies in place one ten at a time; on false, v is left partly multiplied and callers give up
// exactness instead of using it.
bool timesPowerOfTen(__int128 &v, int power)
{
    for (int i = 0; i < power; ++i)
        if (__builtin_mul_overflow(v, 10, &v))
            return false;
    return true;
}

} // namespace

void ExactSum::add(double value)
{
    // Infinity or NaN ends exactness for good; only the floating sum carries it.
    if (!std::isfinite(value)) {
        m_exact = false;
        m_float += value;
        return;
    }
    m_float += value;
    if (!m_exact || value == 0)
        return;
    // "d.dddddddddddddde±x": the value to 15 significant digits, whatever
    // the desktop's number format.
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                                       significantDigits - 1);
    if (written.ec != std::errc()) {
        m_exact = false;
        return;
    }
    const std::string s(text, written.ptr);
    const std::size_t e = s.find('e');
    __int128 units = 0;
    int fractionDigits = 0;
    bool afterPoint = false;
    for (std::size_t i = 0; i < e; ++i) {
        const char c = s[i];
        if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            units = units * 10 + (c - '0');
            fractionDigits += afterPoint ? 1 : 0;
        }
    }
    if (s[0] == '-')
        units = -units;
    // For 2.45 the text is "2.45000000000000e+00": units 245000000000000, 14 fraction digits,
    // exponent 0, so scale 14; stripping zeros below leaves 245 at scale 2.
    int scale = fractionDigits - std::stoi(s.substr(e + 1));
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    // An exponent beyond the written digits, as for 1e20, gives a negative scale: the units are
    // multiplied up to a whole number at scale 0.
    if (scale < 0) {
        if (!timesPowerOfTen(units, -scale)) {
            m_exact = false;
            return;
        }
        scale = 0;
    }
    if (scale > maxPower) {
        m_exact = false;
        return;
    }
    // Both to the finer of the two places.
    if (scale > m_scale) {
        if (!timesPowerOfTen(m_units, scale - m_scale)) {
            m_exact = false;
            return;
        }
        m_scale = scale;
    } else if (!timesPowerOfTen(units, m_scale - scale)) {
        m_exact = false;
        return;
    }
    // On overflow m_units is unusable, but m_exact is false, so value() no longer reads it.
    if (__builtin_add_overflow(m_units, units, &m_units))
        m_exact = false;
}

void ExactSum::add(const QVariant &value)
{
    if (value.isNull())
        return;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (ok)
        add(v);
}

double ExactSum::value() const
{
    if (!m_exact)
        return m_float;
    if (m_units == 0)
        return 0;
    // The decimal text of units / 10^scale, read back as the nearest
    // double.
    __int128 u = m_units < 0 ? -m_units : m_units;
    std::string digits;
    while (u > 0) {
        digits.insert(digits.begin(), char('0' + int(u % 10)));
        u /= 10;
    }
    // Pads so a digit stands before the point: units 5 at scale 2 become "005", then "0.05".
    if (int(digits.size()) <= m_scale)
        digits.insert(0, std::size_t(m_scale + 1 - int(digits.size())), '0');
    if (m_scale > 0)
        digits.insert(digits.size() - std::size_t(m_scale), 1, '.');
    double out = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (read.ec != std::errc())
        return m_float;
    return m_units < 0 ? -out : out;
}

} // namespace tabel
