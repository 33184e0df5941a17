/*
 * Lays out one month's hours sheet as spreadsheet cells: the title in row 1, headings in row 2 and
 * one row per worker from row 3. Days fill columns 2 to 32 and the total goes in column 33. read
 * fetches the rows with the report's sheet query. write opens a workbook hidden, writes every
 * cell, reports progress, and then makes it visible.
 */
#include "timesheets/hoursexport.h"

#include "data/datamodule.h"
#include "data/display.h"
#include "data/exactsum.h"
#include "reports/reportqueries.h"
#include "reports/spreadsheet.h"
#include "timesheets/month.h"

namespace tabel::hoursexport {

namespace {

constexpr int kDays = 31;
// Column 1 holds the name and columns 2 to 32 the days, so the total lands in column 33.
constexpr int kTotalColumn = kDays + 2;

} // namespace

QString title(int month, int year)
{
    return QStringLiteral("%1 %2").arg(month::name(month)).arg(year);
}

QVector<Cell> headingCells(const QString &title)
{
    QVector<Cell> out;
    out.push_back({1, 1, title, true, true});
    out.push_back({1, 2, QStringLiteral("Фамилия И.О."), true, true});
    for (int d = 1; d <= kDays; ++d)
        out.push_back({d + 1, 2, QString::number(d), false, true});
    out.push_back({kTotalColumn, 2, QStringLiteral("Итого"), true, true});
    return out;
}

// Result row r goes to sheet row r + 3, below the title and headings. An empty day counts and
// prints as 0, so day values of 8, 7.5 and null give a total of 15.5.
QVector<Cell> rowCells(const RowSet &rows, int r)
{
    const int row = r + 3;
    QVector<Cell> out;
    out.push_back({1, row, rows.value(r, QStringLiteral("fio")).toString(), true, false});
    ExactSum total;
    for (int d = 1; d <= kDays; ++d) {
        const QVariant v = rows.value(r, QStringLiteral("sd%1").arg(d));
        const double hours = v.isNull() ? 0 : v.toDouble();
        total.add(hours);
        out.push_back({d + 1, row, display::significant(hours), false, false});
    }
    out.push_back({kTotalColumn, row, display::significant(total.value()), false, false});
    return out;
}

RowSet read(DataModule &dm, int month, int year)
{
    return dm.select(QStringLiteral("H_Tabel"), reports::hoursSheetSql(),
                     {{QStringLiteral("mnth"), month}, {QStringLiteral("yea"), year}});
}

// Returns false only when the workbook cannot be opened. The progress callback gets (0, total)
// before the first row and then (r + 1, total) after each row.
bool write(const RowSet &rows, const QString &title, Spreadsheet &sheet, const Progress &progress)
{
    if (sheet.openSpreadsheet(QString()) == -1)
        return false;
    sheet.setSpreadsheetVisible(false);
    const int total = rows.size();
    if (progress)
        progress(0, total);
    // A cell that cannot be written has been reported; the rest still go.
    auto put = [&sheet](const Cell &c) {
        sheet.writeCellFormatted(1, c.column, c.row, c.text, c.asText, true, c.bold);
    };
    for (const Cell &c : headingCells(title))
        put(c);
    for (int r = 0; r < total; ++r) {
        for (const Cell &c : rowCells(rows, r))
            put(c);
        if (progress)
            progress(r + 1, total);
    }
    sheet.setSpreadsheetVisible(true);
    return true;
}

} // namespace tabel::hoursexport
