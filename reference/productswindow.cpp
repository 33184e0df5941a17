/*
 * Shows the data module's izdel rows as a list searched by mark prefix while editing, and reads
 * them again when the goods or classifier tables change. Managing mode hands add and change to the
 * product editor and delete to ProductDeletion, putting the current row back after the editor
 * returns. Picking mode runs the window once and returns the chosen row's id and trimmed mark, or
 * nothing when no row was taken.
 */
#include "reference/productswindow.h"

#include "app/errordisplay.h"
#include "data/datamodule.h"
#include "data/rowfilter.h"
#include "reference/producteditor.h"

#include <QHeaderView>
#include <utility>

namespace tabel {

namespace {

QVector<GridColumn> productColumns()
{
    return {
        {QStringLiteral("Марка изделия"), QStringLiteral("marka"), 220},
        {QStringLiteral("Номенклатурная группа"), QStringLiteral("nom"), 260},
        {QStringLiteral("Коробки"), QStringLiteral("massa"), 80},
    };
}

} // namespace

ProductsWindow::ProductsWindow(DataModule &dm, ProductEditor &editor, QWidget *parent)
    : ListWindow(QStringLiteral("TForm3"), QStringLiteral("Изделия (3)"), productColumns(), parent),
      m_dm(dm), m_editor(editor)
{
    setResultSet(&dm.izdel());
    setSearchRule([](const QString &text) { return rowfilter::startsWith(QStringLiteral("marka"), text); },
                  SearchKeys::Editing);
    // Products are goods of a product group: both make the list.
    followTables(dm.changes(), {QLatin1String(tables::goods), QLatin1String(tables::classifier)});
    grid()->horizontalHeader()->setStretchLastSection(true);
    resize(640, 520);
}

int ProductsWindow::openManaging()
{
    setManaging();
    return runWithQuery();
}

std::optional<ProductPick> ProductsWindow::pickProduct()
{
    // Cleared first so that a run ending without takePick returns nothing; the exchange below then
    // leaves m_pick empty for the next pick.
    m_pick.reset();
    setPicking(1);
    runWithQuery();
    endPicking();
    return std::exchange(m_pick, std::nullopt);
}

ProductPicker ProductsWindow::picker()
{
    // The returned function calls back into this window, so the window must outlive every copy of
    // it.
    return [this] { return pickProduct(); };
}

void ProductsWindow::addRow()
{
    ResultSet &izdel = m_dm.izdel();
    // Remembered so that the list stands on the same row after the editor has run, whatever the
    // editor did to the current row.
    const int row = izdel.currentRow();
    m_editor.runNew();
    izdel.setCurrentRow(row);
}

void ProductsWindow::changeRow()
{
    ResultSet &izdel = m_dm.izdel();
    const int row = izdel.currentRow();
    if (row < 0)
        return;
    m_editor.runChange();
    izdel.setCurrentRow(row);
}

void ProductsWindow::deleteRow()
{
    ResultSet &izdel = m_dm.izdel();
    if (izdel.currentRow() < 0)
        return;
    // A row whose id is not a whole number is left alone.
    const std::optional<qlonglong> id = wholeNumber(izdel.value(QStringLiteral("id")));
    if (!id)
        return;
    // Each question of the delete is put under the title "Удаление"; remove runs only the deletes
    // the answers agreed to and then reads izdel again.
    ProductDeletion(m_dm, m_today).remove(*id, [](const QString &question) {
        return askYesNo(QStringLiteral("Удаление"), question);
    });
}

void ProductsWindow::takePick()
{
    ResultSet &izdel = m_dm.izdel();
    if (const std::optional<qlonglong> id = wholeNumber(izdel.value(QStringLiteral("id"))))
        m_pick = ProductPick{*id, izdel.value(QStringLiteral("marka")).toString().trimmed()};
}

} // namespace tabel
