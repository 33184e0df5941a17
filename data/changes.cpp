/*
 * Reads the triggers' payloads into changes and answers whether a change heard concerns a given
 * table, date or month; a change of everything, or one naming only its table, matches any date or
 * month of the tables it touches.
 */
#include "data/changes.h"

#include <QRegularExpression>

namespace tabel {

bool Change::touches(const QString &name) const
{
    return everything || table == name;
}

bool Change::touchesAny(const QStringList &names) const
{
    return everything || names.contains(table);
}

bool Change::touchesDate(const QString &name, const QDate &day) const
{
    if (!touches(name))
        return false;
    return everything || wholeTable() || date == day;
}

bool Change::touchesMonth(const QString &name, int m, int y) const
{
    if (!touches(name))
        return false;
    if (everything || wholeTable())
        return true;
    // A dated change falls in the month of its date; a month-only change compares its own month
    // and year.
    if (date.isValid())
        return date.month() == m && date.year() == y;
    return month == m && year == y;
}

std::optional<Change> parseChange(const QString &payload)
{
    // schema.table, then a date with an optional shift, or a month.
    static const QRegularExpression form(QStringLiteral(
        "^([a-z_][a-z0-9_]*\\.[a-z_][a-z0-9_]*)"
        "(?: (\\d{4})-(\\d{2})(?:-(\\d{2})(?: (\\d))?)?)?$"));
    const QRegularExpressionMatch m = form.match(payload);
    if (!m.hasMatch())
        return std::nullopt;
    Change c;
    c.table = m.captured(1);
    // No date part: the change may touch any row of the table.
    if (m.capturedLength(2) == 0)
        return c;
    const int year = m.captured(2).toInt();
    const int month = m.captured(3).toInt();
    // Year and month without a day mean an hours-sheet month, checked for 1..12 by hand since no
    // QDate checks it.
    if (m.capturedLength(4) == 0) {
        if (month < 1 || month > 12)
            return std::nullopt;
        c.month = month;
        c.year = year;
        return c;
    }
    c.date = QDate(year, month, m.captured(4).toInt());
    // A day the month lacks, such as a thirty-first in a thirty-day month, leaves the payload
    // unread.
    if (!c.date.isValid())
        return std::nullopt;
    if (m.capturedLength(5) > 0)
        c.shift = m.captured(5).toInt();
    return c;
}

} // namespace tabel
