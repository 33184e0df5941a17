#pragma once

#include "app/roles.h"
#include "timesheets/monthcheck.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tabel {

class DataModule;
class FindingsModel;
class Spreadsheet;

// "Сверка месяца": the month close check of a month and year, its findings
// listed with a count of each kind above them, the mends it offers, and
// the list exported and printed.
class MonthCheckWindow : public QDialog
{
    Q_OBJECT
public:
    explicit MonthCheckWindow(DataModule &dm, QWidget *parent = nullptr);
    ~MonthCheckWindow() override;

    // Where "Excel" writes; without one the button does nothing.
    void setSpreadsheet(Spreadsheet *sheet) { m_spreadsheet = sheet; }
    // Shows the printed list; without one "Печать" does nothing.
    using Printer = std::function<void(const report::Document &)>;
    void setPrinter(Printer printer) { m_printer = std::move(printer); }
    // Opens an entry of the journal in the shift entry editor, modally;
    // false when the journal does not show it.
    using EntryOpener = std::function<bool(int entry, const QDate &date, int shift)>;
    void setEntryOpener(EntryOpener opener) { m_openEntry = std::move(opener); }
    // Opens the norms of an operation, modally.
    using NormsOpener = std::function<void(int operation)>;
    void setNormsOpener(NormsOpener opener) { m_openNorms = std::move(opener); }
    // What the role may mend: accepting, changing entries, norms.
    void applyRole(Role role);
    // The day the check takes for today; the computer's date unless set.
    void setToday(const QDate &today) { m_today = today; }

    // From the journal's menu: the month and year of the journal's date,
    // shown modally.
    void openFor(const QDate &journalDate);

    int month() const;
    int year() const;
    const MonthCheckResult &result() const { return m_result; }
    bool checked() const { return m_checked; }

    // "Проверить".
    void check();
    // The mends; each asks first and checks the month again after.
    void rebuild();
    void acceptAll();
    // The mend of the finding on that row of the list.
    void mend(int row);
    void exportToSpreadsheet();
    void print();

    QComboBox *monthBox() const { return m_month; }
    QComboBox *yearBox() const { return m_year; }
    QTableView *list() const { return m_list; }
    QLabel *summaryLabel() const { return m_summary; }
    // Everything the list says of the current finding.
    QLabel *detailLabel() const { return m_detail; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *rebuildButton() const { return m_rebuild; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *mendButton() const { return m_mend; }
    QPushButton *excelButton() const { return m_excel; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *exitButton() const { return m_exit; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Another month picked: what the list shows is of no use any more.
    void forget();
    void updateButtons();
    bool canMend(const Finding &f) const;
    QString monthText() const;
    int currentRow() const;

    DataModule &m_dm;
    Spreadsheet *m_spreadsheet = nullptr;
    Printer m_printer;
    EntryOpener m_openEntry;
    NormsOpener m_openNorms;
    QDate m_today;
    bool m_mayAccept = true;
    bool m_mayChange = true;
    bool m_mayEditNorms = true;
    MonthCheckResult m_result;
    bool m_checked = false;
    FindingsModel *m_model = nullptr;
    QComboBox *m_month = nullptr;
    QComboBox *m_year = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_detail = nullptr;
    QTableView *m_list = nullptr;
    QPushButton *m_check = nullptr;
    QPushButton *m_rebuild = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_mend = nullptr;
    QPushButton *m_excel = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_exit = nullptr;
};

} // namespace tabel
