/*
 * Turns report values into display text. Numbers with one of three fixed-decimal format strings
 * are rounded half away from zero on their shortest decimal digits rather than on the binary
 * double. Other numbers get 15 significant digits, and non-numeric values go through the display
 * helpers. All arithmetic uses '.', which is swapped for the locale's decimal point only at the
 * end. Two small helpers map codes to captions.
 */
#include "reports/reportformat.h"

#include "data/display.h"
#include "data/resultset.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace tabel::report {

namespace {

QString withSeparator(QString text)
{
    // Every '.' in text is replaced, so callers pass text whose only points are decimal points.
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// Adds one unit in the last place of a string of decimal digits.
void carry(QString &digits)
{
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return;
        }
    }
    // Reached only when every digit was 9, e.g. "99" becomes "00" and then "100".
    digits.prepend(QLatin1Char('1'));
}

} // namespace

// Returns empty text for NaN or infinity. Example: 2.675 at 2 decimals has shortest text "2.675",
// and frac[2] is '5', so the digits "267" carry to "268" and give "2.68".
QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString();
    // The shortest text that reads back as the value, without exponent.
    QString text = QLocale::c().toString(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    // Any group separator is removed so that whole holds digits only before the carry.
    text.remove(QLatin1Char(','));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString frac = point < 0 ? QString() : text.mid(point + 1);
    const bool up = frac.size() > decimals && frac[decimals] >= QLatin1Char('5');
    frac = frac.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    QString digits = whole + frac;
    if (up)
        carry(digits);
    // The carry may add a digit, so whole is split off by counting decimals from the right. For
    // 9.996 at 2 decimals, "999" becomes "1000", giving "10" and "00".
    whole = digits.left(digits.size() - decimals);
    frac = digits.right(decimals);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // A negative value that rounds to all zeros, such as -0.001 at 2 decimals, prints "0.00"
    // without a minus.
    const bool zero =
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == QLatin1Char('0'); });
    QString out = (value < 0 && !zero) ? QStringLiteral("-") : QString();
    out += whole;
    if (decimals > 0)
        out += QLatin1Char('.') + frac;
    return withSeparator(out);
}

QString general(double value)
{
    return display::significant(value, 15);
}

QString fieldText(const QVariant &value, const QString &format)
{
    if (value.isNull())
        return QString();
    // Null gives empty text. A value that does not convert to double, such as "abc" with "#0.00",
    // is shown as it is.
    if (format.isEmpty())
        return display::value(value);
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return display::value(value);
    return totalText(v, format);
}

QString totalText(double value, const QString &format)
{
    // Only these three exact strings pick fixed decimals; any other non-empty format falls through
    // to 15 significant digits.
    if (format == QLatin1String("#0.000"))
        return fixed(value, 3);
    if (format == QLatin1String("#0.00"))
        return fixed(value, 2);
    if (format == QLatin1String("#0"))
        return fixed(value, 0);
    return general(value);
}

QString kindText(const QVariant &naimen)
{
    const auto n = wholeNumber(naimen);
    // Only a value read as the whole number 0 gives the first caption; anything else, including an
    // unreadable value, gives the second.
    return n && *n == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

QString colourSuffix(const QVariant &color)
{
    const auto c = wholeNumber(color);
    // Code 1 gets a fixed note, codes above 1 print their number, and anything else (0, negative,
    // unreadable) gives a single space.
    if (c && *c == 1)
        return QStringLiteral(" (грунт)");
    if (c && *c > 1)
        return QStringLiteral(" (RAL: %1)").arg(*c);
    return QStringLiteral(" ");
}

} // namespace tabel::report
