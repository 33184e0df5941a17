#pragma once

#include "history/changes.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace tabel {

class DataModule;
class Spreadsheet;

namespace history {

class HistoryModel;

// "История изменений": the changes of a period, newest first, narrowed by
// worker, table, workstation and user, exported to a workbook. A busy
// month holds tens of thousands of changes; the list holds the newest
// `listed` of those the filters match and says how many there are.
class ChangeHistoryWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int listed = 2000;

    ChangeHistoryWindow(DataModule &dm, Spreadsheet &spreadsheet, QWidget *parent = nullptr);

    // The record history a line opens ("История записи", double-click).
    void setRecordHistory(std::function<void(const QString &table, qlonglong rowId)> open)
    {
        m_recordHistory = std::move(open);
    }

    // The month so far, every filter off, and the window shown modally.
    void open();
    void openOn(const QDate &today);

    Filter filter() const;
    void setPeriod(const QDate &from, const QDate &to);
    // Reads the list for the filters; false when the reading failed.
    bool reload();
    void showRecordHistory();
    void exportList();

    HistoryModel *model() const { return m_model; }
    QString countText() const;

private:
    void fill(QComboBox *box, const QVector<Choice> &choices);

    DataModule &m_dm;
    Spreadsheet &m_spreadsheet;
    std::function<void(const QString &, qlonglong)> m_recordHistory;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_worker = nullptr;
    QComboBox *m_table = nullptr;
    QComboBox *m_workstation = nullptr;
    QComboBox *m_user = nullptr;
    QLabel *m_count = nullptr;
    QTableView *m_grid = nullptr;
    HistoryModel *m_model = nullptr;
    QPushButton *m_excel = nullptr;
    QTimer *m_dateSettled = nullptr;
    bool m_filling = false;
};

} // namespace history
} // namespace tabel
