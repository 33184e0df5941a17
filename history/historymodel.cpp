/*
 * A read-only Qt table model and a ready-made grid view for history readings. setPage copies a
 * page's changes and builds one text line per change at once, so data() only picks a stored string
 * by the column that position shows. The column list given to the constructor sets which fields
 * appear and in what order; historyGrid then sizes those columns, widening any column titled as
 * the time column.
 */
#include "history/historymodel.h"

#include <QHeaderView>

namespace tabel::history {

HistoryModel::HistoryModel(QVector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void HistoryModel::setPage(const Page &page)
{
    // The reset around the swap makes attached views drop rows and selection from the previous
    // page instead of reading stale indexes.
    beginResetModel();
    m_changes = page.changes;
    m_lines.clear();
    // m_lines is kept parallel to m_changes, so a row number names the same change in changeAt,
    // lineAt and data.
    m_lines.reserve(m_changes.size());
    for (const Change &c : m_changes)
        m_lines.push_back(lineOf(c, page.names));
    endResetModel();
}

const Change *HistoryModel::changeAt(int row) const
{
    // An out-of-range row, negative or past the end, gives null rather than failing as lineAt's
    // at() would.
    return row >= 0 && row < m_changes.size() ? &m_changes[row] : nullptr;
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // The row bound matters because a view may ask for a row before the next reset is over.
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line &l = m_lines[index.row()];
    const QString *text = nullptr;
    // QVector::value gives the default column, When, for a position past the list, so text is
    // always set before it is read.
    switch (m_columns.value(index.column())) {
    case When: text = &l.when; break;
    case Workstation: text = &l.workstation; break;
    case User: text = &l.user; break;
    case Role: text = &l.role; break;
    case Table: text = &l.table; break;
    case Record: text = &l.record; break;
    case What: text = &l.change; break;
    }
    // The tooltip repeats the cell text, so a cell cut short by its width can still be read in
    // full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return *text;
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section bound keeps a header asked for past the configured columns empty rather than
    // reading outside m_columns.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
        return title(m_columns[section]);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QString HistoryModel::title(Column column)
{
    switch (column) {
    case When: return QStringLiteral("Дата и время");
    case Workstation: return QStringLiteral("Рабочее место");
    case User: return QStringLiteral("Пользователь");
    case Role: return QStringLiteral("Роль");
    case Table: return QStringLiteral("Таблица");
    case Record: return QStringLiteral("Запись");
    case What: return QStringLiteral("Изменения");
    }
    return QString();
}

QTableView *historyGrid(HistoryModel *model, const QVector<int> &widths, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("historyGrid"));
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    // A row height of one text line plus 6 pixels, because word wrap is off and cells never hold
    // two lines.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    QPalette p = grid->palette();
    // Copying the active highlight colours into the inactive group keeps the selected row equally
    // visible once the grid loses focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(p);
    // Widths are given for the grid's font; a time must never be cut.
    const int when = grid->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16;
    // A column is recognised as the time column by its header title, so each given width is
    // matched to its position in the model's column list.
    for (int i = 0; i < widths.size(); ++i)
        grid->setColumnWidth(i, model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()
                                        == HistoryModel::title(HistoryModel::When)
                                    ? qMax(widths[i], when)
                                    : widths[i]);
    return grid;
}

} // namespace tabel::history
