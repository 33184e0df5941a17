/*
 * Writes a page of changes into a spreadsheet: a title row, then one row per change holding the
 * seven texts from lineOf, with progress reported after each row, and finally makes the sheet
 * visible. It returns the number of changes written, or -1 when the spreadsheet cannot be opened.
 */
#include "history/historyexport.h"

#include "history/describe.h"
#include "reports/spreadsheet.h"

#include <QStringList>

namespace tabel::history {

QStringList exportTitles()
{
    return {QStringLiteral("Дата и время"), QStringLiteral("Рабочее место"), QStringLiteral("Пользователь"),
            QStringLiteral("Роль"),         QStringLiteral("Таблица"),        QStringLiteral("Запись"),
            QStringLiteral("Изменения")};
}

int exportChanges(Spreadsheet &sheet, const Page &page, const ExportProgress &progress)
{
    if (sheet.openSpreadsheet(QString()) < 0)
        return -1;
    const QStringList titles = exportTitles();
    for (int c = 0; c < titles.size(); ++c)
        sheet.writeCellFormatted(1, c + 1, 1, titles[c], true, true, true);
    const int total = int(page.changes.size());
    // The titles fill row 1, and change r fills row r + 2, in the column order of exportTitles.
    for (int r = 0; r < total; ++r) {
        const Line l = lineOf(page.changes[r], page.names);
        const QString cells[] = {l.when, l.workstation, l.user, l.role, l.table, l.record, l.change};
        for (int c = 0; c < 7; ++c)
            sheet.writeCellFormatted(1, c + 1, r + 2, cells[c], true, true, false);
        if (progress)
            progress(r + 1, total);
    }
    sheet.setSpreadsheetVisible(true);
    return total;
}

} // namespace tabel::history
