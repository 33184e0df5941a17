#pragma once

#include "reports/bandreport.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

namespace tabel {

class DataModule;
class Spreadsheet;

// What the month check finds before a month is paid, in the order the
// list shows them.
enum class FindingKind {
    SheetHours,           // a day cell of the hours sheet differs from the journal's day
    SheetRowMissing,      // hours in the journal, no sheet row for the worker and shift
    AuxiliaryHours,       // auxiliary hours in the sheet differ from the auxiliary works
    NotAccepted,          // entries of a day and shift not accepted yet
    Hidden,               // entries the journal does not show, though the sheets pay them
    WorkerIdentity,       // a worker some sheet leaves out or counts twice
    DayOver24,            // more than 24 hours in one day over all shifts
    FutureDate,           // an entry dated after today
    PriceOffNorm,         // a piece price that is not the norm's with the entry's factors
    OperationWithoutNorm, // an operation the price list cannot show
    DuplicateWork,        // the same work entered twice
};
inline constexpr int findingKindCount = 11;

// Why, where one kind has several causes.
enum class Reason {
    None,
    DayBeyondMonth,  // SheetHours: hours in a day column the month does not have
    NoSheetRow,      // AuxiliaryHours: no sheet row for the worker, kind and night flag
    MarkedHidden,    // Hidden: the mark "ta"
    ShiftOutside,    // Hidden: a shift other than 1..4
    OperationGone,   // Hidden: no such operation
    KindGone,        // Hidden: the operation's kind is gone
    ProductGone,     // Hidden: no such product
    NotInRegister,   // WorkerIdentity: no register row by id nor by code
    NoIdRow,         // WorkerIdentity: no register row with his id
    NoCodeRow,       // WorkerIdentity: no register row with his code
    CodeTwice,       // WorkerIdentity: two or more register rows with his code
    TwoNames,        // WorkerIdentity: one row by id, another by code
    NoPrice,         // PriceOffNorm: the entry has no price at all
};

// What the window can do about a finding.
enum class Mend {
    None,         // by hand; the suggestion says how
    RebuildSheet, // the month's sheet made again from the journals
    Accept,       // the finding's entries accepted
    OpenEntry,    // the entry opened in the shift entry editor
    OpenNorms,    // the operation's norms opened
};

struct Finding
{
    FindingKind kind = FindingKind::SheetHours;
    Reason reason = Reason::None;
    qlonglong worker = 0; // 0: no worker
    QString workerName;
    QDate date;           // invalid: no date
    int day = 0;          // day of the month, also for a day the month lacks
    int shift = 0;        // 0: no shift
    int auxKind = 0;      // 7777 or 7778 for auxiliary hours
    int night = 0;
    int operation = 0;
    QString operationText;
    int entry = 0;            // the entry to open; 0: none
    QVector<int> entries;     // the entries the finding stands for
    int count = 0;            // entries, register rows or days, by kind
    std::optional<qlonglong> journalHours;
    std::optional<qlonglong> sheetHours;
    // Roubles, exact, as decimal text with a point ("-12.50"); empty when
    // the kind has no money figure.
    QString amount;
    QString journal;      // what the journal says
    QString sheet;        // what the sheet (or the register, the norms) says
    Mend mend = Mend::None;
    QString suggestion;   // the mend in words
};

struct MonthCheckResult
{
    int month = 0;
    int year = 0;
    QDate today;
    QVector<Finding> findings;
    std::array<int, findingKindCount> counts{};
    // The month's difference of the entries priced off their norms, exact,
    // with a point ("0.00" when none).
    QString priceDifference = QStringLiteral("0.00");

    int count(FindingKind kind) const { return counts[size_t(kind)]; }
    // Every entry the not-accepted findings list.
    QVector<int> unaccepted() const;
};

// The month close check: what would make the month's pay wrong, read in
// one statement; and the mends it offers, each in one transaction.
class MonthCheck
{
public:
    explicit MonthCheck(DataModule &dm) : m_dm(dm) {}

    // `today` decides which entries are dated in the future.
    MonthCheckResult run(int month, int year, const QDate &today);

    // Makes the month's hours sheet again from the shift journal and the
    // auxiliary works: piece-work and auxiliary rows, all or nothing.
    void rebuildSheet(int month, int year);
    // Accepts those of the entries that are still not accepted; entries
    // accepted, hidden or deleted meanwhile stay as they are. The number
    // accepted.
    int accept(const QVector<int> &entries);

    // The check's statement.
    static QString sql(int month, int year, const QDate &today);

private:
    DataModule &m_dm;
};

namespace monthcheck {

// "Табель ≠ журнал", the list's kind column and the print's group heading.
QString kindTitle(FindingKind kind);
// The summary line: the count of every kind, the price difference.
QString summary(const MonthCheckResult &result);
// Shift as the list shows it: "1".."3", "Перераб.", a foreign number as is.
QString shiftText(int shift);
// A date, or the day of a month that does not have it.
QString dateText(const Finding &f);
// An exact decimal ("-12.5", "1234.50") in the workstation's number format
// with two decimals; empty stays empty.
QString money(const QString &exact);

// "Сверка месяца: Март 2026".
QString title(const MonthCheckResult &result);

// The findings as a banded report on A4 landscape, grouped by kind.
report::Layout layout();
report::Document document(const MonthCheckResult &result);

// Writes the findings into a new workbook and shows it; false when no
// workbook could be opened (the spreadsheet has said why).
bool exportTo(const MonthCheckResult &result, Spreadsheet &sheet);

} // namespace monthcheck

} // namespace tabel
