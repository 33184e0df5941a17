#pragma once

#include "history/changes.h"

#include <QDialog>

class QLabel;
class QTableView;

namespace tabel {

class DataModule;

namespace history {

class HistoryModel;

// "История записи": every change of one record, newest first, with when,
// where, who and what. Opened on a journal entry (its context menu, Ctrl+H)
// and on any record of the period list, deleted ones included.
class EntryHistoryWindow : public QDialog
{
    Q_OBJECT
public:
    explicit EntryHistoryWindow(DataModule &dm, QWidget *parent = nullptr);

    // Reads the record's history and shows the window modally; a database
    // error goes to the default display and nothing is shown.
    void openFor(const QString &table, qlonglong rowId);
    // Reads without showing; false when the reading failed.
    bool load(const QString &table, qlonglong rowId);

    QString heading() const;
    HistoryModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    DataModule &m_dm;
    HistoryModel *m_model = nullptr;
    QLabel *m_heading = nullptr;
    QTableView *m_grid = nullptr;
};

} // namespace history
} // namespace tabel
