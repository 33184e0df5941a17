/*
 * Lists the data module's workers by name and position, searched by name prefix as the user types,
 * and reads them again on changes to the workers table. Managing mode adds and changes through the
 * worker editor and deletes with a Workers_del statement, reading the list again after each.
 * Picking mode returns the id and trimmed name that takePick took from the current row, or
 * nothing.
 */
#include "reference/workerswindow.h"

#include "app/errordisplay.h"
#include "data/datamodule.h"
#include "data/rowfilter.h"
#include "reference/workereditor.h"
#include "reference/workers.h"

#include <QHeaderView>

namespace tabel {

WorkersWindow::WorkersWindow(DataModule &dm, WorkerEditor &editor, QWidget *parent)
    : ListWindow(QStringLiteral("TForm5"), QStringLiteral("Список рабочих"),
                 {{QStringLiteral("ФИО"), QStringLiteral("fio"), 300},
                  {QStringLiteral("Должность"), QStringLiteral("s_staffpos_hl"), 250}},
                 parent),
      m_dm(dm), m_editor(editor)
{
    setResultSet(&dm.workers());
    grid()->setBoldTitles(true);
    grid()->horizontalHeader()->setStretchLastSection(true);
    setSearchRule([](const QString &text) { return rowfilter::startsWith(QStringLiteral("fio"), text); },
                  SearchKeys::TypingOnly);
    followTables(dm.changes(), {QLatin1String(tables::workers)});
    resize(620, 520);
}

void WorkersWindow::openManaging()
{
    setManaging();
    runWithQuery();
}

std::optional<WorkerPick> WorkersWindow::pickWorker(int mode)
{
    m_pick.reset();
    setPicking(mode);
    runWithQuery();
    // m_pick keeps holding the pick after it is returned, until the next pickWorker clears it.
    return m_pick;
}

void WorkersWindow::takePick()
{
    // The id goes through toInt, so a value that is not a number arrives as 0.
    m_pick = WorkerPick{resultSet()->value(QStringLiteral("id")).toInt(),
                        resultSet()->value(QStringLiteral("fio")).toString().trimmed()};
}

void WorkersWindow::addRow()
{
    m_editor.openNew();
    // The new worker takes his place in name order; the list starts over.
    resultSet()->reopen();
}

void WorkersWindow::changeRow()
{
    ResultSet &set = *resultSet();
    if (set.currentRow() < 0)
        return;
    m_editor.openChange(set.value(QStringLiteral("id")).toInt(),
                        set.value(QStringLiteral("fio")).toString(),
                        set.value(QStringLiteral("s_staffpos_hl")).toString());
    // The list is read again standing on the changed row, and then accept closes the window, so a
    // change ends the managing run.
    set.reopenKeepingRow();
    accept();
}

void WorkersWindow::deleteRow()
{
    ResultSet &set = *resultSet();
    if (set.currentRow() < 0)
        return;
    // One Yes/No question guards the delete; on No nothing is run and the list is not read again.
    if (!askYesNo(QStringLiteral("Удаление"), QStringLiteral("Удалить работника?")))
        return;
    m_dm.execute(QStringLiteral("Workers_del"),
                 workers::deleteSql(set.value(QStringLiteral("id")).toInt()));
    set.reopenKeepingRow();
}

} // namespace tabel
