#pragma once

#include "history/describe.h"

#include <QAbstractTableModel>
#include <QTableView>

namespace tabel::history {

// The lines of a history reading for a grid, newest first; read-only. The
// texts are made once per reading, not per cell drawn.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { When, Workstation, User, Role, Table, Record, What };

    explicit HistoryModel(QVector<Column> columns, QObject *parent = nullptr);

    void setPage(const Page &page);
    const Change *changeAt(int row) const;
    const Line &lineAt(int row) const { return m_lines.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString title(Column column);

private:
    QVector<Column> m_columns;
    QVector<Change> m_changes;
    QVector<Line> m_lines;
};

// A read-only grid of whole rows, titles centred, the selection shown
// also without the focus, as the program's other grids have it.
QTableView *historyGrid(HistoryModel *model, const QVector<int> &widths, QWidget *parent);

} // namespace tabel::history
