/*
 * Holds the month and year of the three per-shift sheet queries and loads them in one of two ways:
 * in a round trip of its own (load, reread), or from rows fetched together with other work
 * (statements, then adopt). A month of 0 means nothing is loaded, and refresh and reread do
 * nothing until then.
 */
#include "timesheets/hourssheet.h"

#include "data/datamodule.h"
#include "timesheets/month.h"


namespace tabel {

Params HoursSheet::params(int month, int year)
{
    return {
        {QStringLiteral("mnth"), month},
        {QStringLiteral("yea"), year},
        {QStringLiteral("date1"), month::firstDay(month, year)},
        {QStringLiteral("date2"), month::nextFirstDay(month, year)},
    };
}

// All three queries are closed first, so a failed read leaves them closed. The new month is stored
// before reread, so reread reads that month.
void HoursSheet::load(int month, int year)
{
    for (int s = 1; s <= 3; ++s)
        shift(s).close();
    m_month = month;
    m_year = year;
    reread();
}

QVector<Statement> HoursSheet::statements(int month, int year) const
{
    const Params p = params(month, year);
    QVector<Statement> out;
    for (int s = 1; s <= 3; ++s)
        out << shift(s).statement(p);
    return out;
}

// rows must hold three sets in shift order: rows[0] goes to shift 1 and rows[2] to shift 3.
void HoursSheet::adopt(int month, int year, QVector<RowSet> rows)
{
    m_month = month;
    m_year = year;
    const Params p = params(month, year);
    for (int s = 1; s <= 3; ++s)
        shift(s).adopt(p, std::move(rows[s - 1]));
}

void HoursSheet::refresh()
{
    if (m_month == 0)
        return;
    load(m_month, m_year);
}

void HoursSheet::reread()
{
    if (m_month == 0)
        return;
    adopt(m_month, m_year, m_dm.batch(statements(m_month, m_year)));
}

void HoursSheet::close()
{
    for (int s = 1; s <= 3; ++s)
        shift(s).close();
}

ResultSet &HoursSheet::shift(int shift) const
{
    return m_dm.hTabel(shift);
}

QString hoursPrintHeading(int month, int year)
{
    return QStringLiteral("%1 %2 г.").arg(month::name(month)).arg(year);
}

} // namespace tabel
