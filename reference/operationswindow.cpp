/*
 * Shows the operations list, which joins operations with their norms, kinds and products. It is
 * used both for managing operations and for picking one under given pay conditions. Picking stores
 * the conditions first, so takePick can pass them to operations::pickCurrent, and it starts on a
 * named operation when one is given. With the prices box checked, a double click outside picking
 * opens the norms window for that row. The Excel button reads the price list and writes it to the
 * spreadsheet, when one is set.
 */
#include "reference/operationswindow.h"

#include "app/errordisplay.h"
#include "data/datamodule.h"
#include "reference/normswindow.h"
#include "reference/operationeditor.h"
#include "reference/operations.h"
#include "reference/pricelist.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tabel {

OperationsWindow::OperationsWindow(DataModule &dm, OperationEditor &editor, NormsWindow &norms,
                                   QWidget *parent)
    : ListWindow(QStringLiteral("TForm4"), QStringLiteral("Операции"),
                 {{QStringLiteral("Марка"), QStringLiteral("MARKA"), 150},
                  {QStringLiteral("Опреция"), QStringLiteral("VID"), 220},
                  {QStringLiteral("Цена (min)"), QStringLiteral("cena"), 80,
                   Qt::AlignRight | Qt::AlignVCenter},
                  {QStringLiteral("Вид"), QStringLiteral("nmn"), 140},
                  {QStringLiteral("Нормы (шт.)"), QStringLiteral("norma"), 80,
                   Qt::AlignRight | Qt::AlignVCenter}},
                 parent),
      m_dm(dm), m_editor(editor), m_norms(norms)
{
    setResultSet(&dm.oper());
    setSearchRule(&operations::searchFilter, SearchKeys::TypingOnly);
    // The list joins operations with their norms, kinds and products.
    followTables(dm.changes(), {QLatin1String(tables::oper), QLatin1String(tables::norm),
                                QLatin1String(tables::vidOper), QLatin1String(tables::goods),
                                QLatin1String(tables::classifier)});

    m_prices = new QCheckBox(QStringLiteral("Цены"), this);
    m_prices->setObjectName(QStringLiteral("pricesBox"));
    m_excel = new QPushButton(QStringLiteral("Excel"), this);
    m_excel->setObjectName(QStringLiteral("excelButton"));
    m_excel->setAutoDefault(false);
    // Before the stretch that keeps "Выход" at the right.
    buttonBar()->insertWidget(3, m_excel);
    buttonBar()->insertWidget(4, m_prices);
    connect(m_excel, &QPushButton::clicked, this, &OperationsWindow::exportPrices);
    resize(720, 520);
}

void OperationsWindow::openManaging()
{
    setManaging();
    runWithQuery();
}

std::optional<OperationPick> OperationsWindow::pickOperation(int startOperationId,
                                                             PayConditions conditions)
{
    m_pick.reset();
    // takePick reads these while the list is open for picking, so they must be stored before
    // runWithQuery starts.
    m_conditions = conditions;
    setPicking(1);
    runWithQuery([startOperationId](ResultSet &oper) {
        // Zero names no operation, so the list keeps whatever current row it opens on.
        if (startOperationId == 0)
            return;
        const int row = operations::rowOf(oper, startOperationId);
        if (row >= 0)
            oper.setCurrentRow(row);
    });
    endPicking();
    // The result set is the data module's shared one, and a search left over from picking would go
    // on hiding rows from its other users.
    resultSet()->clearFilter();
    return m_pick;
}

OperationPicker OperationsWindow::picker()
{
    return [this](int startOperationId, PayConditions conditions) {
        return pickOperation(startOperationId, conditions);
    };
}

void OperationsWindow::takePick()
{
    m_pick = operations::pickCurrent(m_dm, *resultSet(), m_conditions);
}

void OperationsWindow::rowDoubleClicked()
{
    // Checking the prices box only changes managing; while picking, a double click still picks.
    if (!isPicking() && m_prices->isChecked())
        openNorms();
    else
        ListWindow::rowDoubleClicked();
}

void OperationsWindow::addRow()
{
    m_editor.prepareNew();
    // A cancelled editor, or one that reports no saved id, leaves nothing more to do.
    if (m_editor.exec() != QDialog::Accepted || m_editor.savedOperationId() == 0)
        return;
    // A new operation has no norm yet, and the list shows only operations
    // with norms: its first norm is entered right away.
    const int id = m_editor.savedOperationId();
    openNormsFor(id);
    // The norms window reopens this list whenever it closes, so the new row is looked up only
    // afterwards; when no norm was entered, the operation is not in the list and the current row
    // stays as it was.
    const int row = operations::rowOf(*resultSet(), id);
    if (row >= 0)
        resultSet()->setCurrentRow(row);
}

void OperationsWindow::changeRow()
{
    ResultSet *oper = resultSet();
    if (!oper->isOpen() || oper->currentRow() < 0)
        return;
    m_editor.prepareChange(*oper);
    m_editor.exec();
}

void OperationsWindow::deleteRow()
{
    ResultSet *oper = resultSet();
    if (!oper->isOpen() || oper->currentRow() < 0)
        return;
    const int id = oper->value(QStringLiteral("id")).toInt();
    if (!askYesNo(QStringLiteral("Удаление"), QString::fromUtf8(operations::deleteQuestion)))
        return;
    // Deletion goes through the data module; the list is then reopened at the same row position.
    m_dm.operDel(id);
    oper->reopenKeepingRow();
}

void OperationsWindow::openNorms()
{
    ResultSet *oper = resultSet();
    if (!oper->isOpen() || oper->currentRow() < 0)
        return;
    openNormsFor(oper->value(QStringLiteral("id")).toInt());
}

void OperationsWindow::openNormsFor(int operationId)
{
    // The window's result is not needed: on every close, the norms window itself reads the prices
    // list again.
    m_norms.openFor(operationId);
}

void OperationsWindow::exportPrices()
{
    // With no spreadsheet set, the button does nothing.
    if (!m_sheet)
        return;
    // A read or write error is shown by guarded and ends the export there.
    guarded([this] {
        RowSet rows;
        {
            // Only while reading: the spreadsheet's messages want the
            // ordinary cursor.
            BusyCursor busy;
            rows = pricelist::read(m_dm);
        }
        pricelist::write(rows, *m_sheet);
    });
}

} // namespace tabel
