#include "data/sqltext.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include <QDateTime>

#include <QLocale>
#include <QStringList>

namespace tabel::sql {

QString integer(qlonglong value)
{
    return QString::number(value);
}

QString dayMonthYear(const QDate &d)
{
    // Format letters, not the locale: the result is the same on every
    // workstation.
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString date(const QDate &d)
{
    return QStringLiteral("to_date('%1', 'DD.MM.YYYY')").arg(dayMonthYear(d));
}

QString dateTimeFormat(const QDate &d)
{
    return QStringLiteral("to_date('%1', 'DD.MM.YYYY HH24:MI:SS')").arg(dayMonthYear(d));
}

QString dateText(const QDate &d)
{
    return QLatin1Char('\'') + dayMonthYear(d) + QLatin1Char('\'');
}

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString literal(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    auto refuse = [&value](const char *why) -> QString {
        throw std::invalid_argument(std::string("cannot write a value of type ") + value.typeName() + ": " + why);
    };
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return integer(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return refuse("not a finite number");
        // A negative number in parentheses: "x-:n" must not become a
        // comment ("x--1").
        const QString text = shortestDecimal(d);
        return d < 0 ? QLatin1Char('(') + text + QLatin1Char(')') : text;
    }
    case QMetaType::QString:
    case QMetaType::QChar: {
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return refuse("a text with a NUL character");
        return quoted(text);
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid() || d.year() < 1 || d.year() > 9999)
            return refuse("a date outside the years 1 to 9999");
        return QStringLiteral("'%1'::date").arg(d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    case QMetaType::QTime:
        return QStringLiteral("'%1'::time").arg(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        if (!t.isValid() || t.date().year() < 1 || t.date().year() > 9999)
            return refuse("a time outside the years 1 to 9999");
        return QStringLiteral("'%1'::timestamp").arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    case QMetaType::QByteArray:
        return QStringLiteral("'\\x%1'::bytea").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        return refuse("no literal of this type");
    }
}

namespace {

// The statement with each named placeholder (":name") replaced by what
// `written` makes of its name; texts in quotes, quoted names, comments and
// casts stay as they stand.
template<typename Written>
QString rewritePlaceholders(const QString &sql, Written written)
{
    QString out;
    out.reserve(sql.size() + 64);
    const qsizetype n = sql.size();
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Quoted texts and names, and comments, are copied as they stand.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += sql.mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char(':')) {
            // A cast.
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += QStringLiteral("::");
                i += 2;
                continue;
            }
            if (i + 1 < n && isNameStart(sql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(sql[j]))
                    ++j;
                out += written(sql.mid(i + 1, j - i - 1));
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

QString bound(const QString &sql, const std::map<QString, QVariant> &params)
{
    return rewritePlaceholders(sql, [&params](const QString &name) {
        // A placeholder never given a value is NULL, as a parameter never
        // bound is.
        const auto it = params.find(name);
        return it == params.end() ? QStringLiteral("NULL") : literal(it->second);
    });
}

Numbered numbered(const QString &sql)
{
    Numbered out;
    out.text = rewritePlaceholders(sql, [&out](const QString &name) {
        qsizetype at = out.names.indexOf(name);
        if (at < 0) {
            at = out.names.size();
            out.names << name;
        }
        return QStringLiteral("$%1").arg(at + 1);
    });
    return out;
}

double roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0)
        return value;
    // The tie is decided on the value's shortest decimal text, the number
    // the user sees: 1.03125 is a tie even though the nearest double lies
    // a little below it, and value * 10^4 would decide it on that.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    const std::string text(buf, res.ptr);
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || text.size() - dot - 1 <= std::size_t(decimals))
        return value;
    std::string digits = text.substr(0, dot) + text.substr(dot + 1, std::size_t(decimals));
    const char next = text[dot + 1 + std::size_t(decimals)];
    const std::string rest = text.substr(dot + 2 + std::size_t(decimals));
    const bool restZero = rest.find_first_not_of('0') == std::string::npos;
    const bool odd = (digits.back() - '0') % 2 == 1;
    std::size_t intLen = dot;
    if (next > '5' || (next == '5' && (!restZero || odd))) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9')
            digits[std::size_t(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++intLen;
        } else {
            ++digits[std::size_t(i)];
        }
    }
    digits.insert(intLen, 1, '.');
    double out = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), out, std::chars_format::fixed);
    return std::signbit(value) ? -out : out;
}

QString shortestDecimal(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0"
    // QString::number ignores the locale, so the point stays a point.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString price(double value)
{
    return shortestDecimal(roundHalfEven(value, 4));
}

QString rewriteSeparator(const QString &number, const QString &separator)
{
    qsizetype at = number.indexOf(QLatin1Char(','));
    if (at < 0)
        at = number.indexOf(QLatin1Char('.'));
    if (at < 0)
        return number;
    QString out = number;
    out.replace(at, 1, separator);
    return out;
}

QString codeAsInteger(const QString &column, const QString &type)
{
    // CASE evaluates its branches only for rows that pass the test, so the
    // casts never see a code they would refuse. The blanks are spelt out:
    // the casts skip only these, while a class such as [[:space:]] would
    // let a Unicode space through. At most ten significant digits keep the
    // numeric cast small; the range test does the rest.
    return QStringLiteral("(case when %1 ~ '^[ \\t\\n\\r\\f\\v]*[-+]?0*[0-9]{1,10}[ \\t\\n\\r\\f\\v]*$' then "
                          "case when %1::numeric between -2147483648 and 2147483647 then %1::%2 end end)")
        .arg(column, type);
}

QString daySum()
{
    QStringList terms;
    for (int d = 1; d <= 31; ++d)
        terms << QStringLiteral("coalesce(d%1,0)").arg(d);
    return terms.join(QLatin1Char('+'));
}

QString dayColumn(int day)
{
    return QStringLiteral("d%1").arg(day);
}

} // namespace tabel::sql
