// The month close check against a real server: a clean month gives no
// finding; one planted case of every kind gives exactly its finding; the
// causes within a kind; the month's price difference summed exactly; the
// mends (the sheet rebuilt from both journals, the listed entries
// accepted); the printed list and the workbook.
#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/sqltext.h"
#include "fixtures.h"
#include "journal/hoursposting.h"
#include "reports/pdfwriter.h"
#include "reports/spreadsheet.h"
#include "testdb.h"
#include "timesheets/monthcheck.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <vector>

using namespace tabel;
using namespace tabel::test;

namespace {

// March 2026 begins on a Sunday; the check is made on the 20th.
QDate mar(int day)
{
    // Builds a date in March 2026 from the day alone; a day past 31 gives an invalid QDate.
    return {2026, 3, day};
}
// The check date passed to every run, so an entry dated after the 20th, such as the one on
// mar(25), is reported as lying in the future.
const QDate kToday = mar(20);

// key() indexes this with int(f.kind), so the names must stay in the order of the FindingKind
// values. The expected lists in the tests also follow this order.
const char *const kKindNames[] = {"SheetHours",  "SheetRowMissing", "AuxiliaryHours",
                                  "NotAccepted", "Hidden",          "WorkerIdentity",
                                  "DayOver24",   "FutureDate",      "PriceOffNorm",
                                  "OperationWithoutNorm", "DuplicateWork"};
// key() indexes this with int(f.reason), so the order must follow the Reason values. key() never
// reads it for Reason::None.
const char *const kReasonNames[] = {"",           "DayBeyondMonth", "NoSheetRow",  "MarkedHidden",
                                    "ShiftOutside", "OperationGone", "KindGone",  "ProductGone",
                                    "NotInRegister", "NoIdRow",     "NoCodeRow",   "CodeTwice",
                                    "TwoNames",    "NoPrice"};

// A finding by what identifies it and its figures.
QString key(const Finding &f)
{
    // Starts from the kind name and appends each further part only when it is set, joined by
    // spaces. For example, kind SheetHours, worker 1, 2 March, shift 1, journal 8 h and sheet 6 h
    // give "SheetHours w1 02.03 s1 j8 h6".
    QStringList p{QLatin1String(kKindNames[int(f.kind)])};
    // A finding without a cause shows its kind alone, with no reason word.
    if (f.reason != Reason::None)
        p << QLatin1String(kReasonNames[int(f.reason)]);
    // A finding that belongs to no one worker, such as a NotAccepted group, leaves the worker out:
    // "NotAccepted 09.03 s2 n4".
    if (f.worker)
        p << QStringLiteral("w%1").arg(f.worker);
    // A real date is preferred. The bare day number is used only when no valid date exists, as for
    // an April row's d31: "day31".
    if (f.date.isValid())
        p << f.date.toString(QStringLiteral("dd.MM"));
    else if (f.day)
        p << QStringLiteral("day%1").arg(f.day);
    if (f.shift)
        p << QStringLiteral("s%1").arg(f.shift);
    // The auxiliary kind and the night flag are printed together; "aux7778/1" is night work of
    // kind 7778.
    if (f.auxKind)
        p << QStringLiteral("aux%1/%2").arg(f.auxKind).arg(f.night);
    if (f.operation)
        p << QStringLiteral("o%1").arg(f.operation);
    // The check is for presence, so a finding with no journal side prints no "j" part at all, as
    // in "SheetHours w1 20.03 s1 h8".
    if (f.journalHours)
        p << QStringLiteral("j%1").arg(*f.journalHours);
    if (f.sheetHours)
        p << QStringLiteral("h%1").arg(*f.sheetHours);
    // The number of entries or rows behind the finding, e.g. n2 for the same work entered twice.
    if (f.count)
        p << QStringLiteral("n%1").arg(f.count);
    // The amount is already text and is appended unchanged, sign included, e.g. "-120.00".
    if (!f.amount.isEmpty())
        p << f.amount;
    return p.join(QLatin1Char(' '));
}

// One key per finding, in the result's own order, so comparing these lists also checks the order
// of the findings.
QStringList keys(const MonthCheckResult &r)
{
    QStringList out;
    for (const Finding &f : r.findings)
        out << key(f);
    return out;
}

// Runs fixture SQL under the statement name "fixture"; a failure reaches the test as the exception
// execute throws.
void run(DataModule &dm, const QString &sql)
{
    dm.execute(QStringLiteral("fixture"), sql);
}

// One cause planted on the clean month: what the check of that month must
// find of its kind.
struct Cause
{
    // Used both as the data row's name and, through causes(), to find the case again by index.
    const char *name;
    // Only findings of this kind are compared. Others that the planted data also raises are
    // ignored.
    FindingKind kind;
    // Adds the cause to the clean month that init() has just built.
    std::function<void(DataModule &)> plant;
    // The keys expected for this kind, in order. An empty list means the planted data must raise
    // nothing of this kind.
    QStringList expected;
    QString sheetSays = {}; // a part of the first finding's sheet text, when it matters
    // The month that is checked. It is 4 only for the day-31 case, because April has 30 days.
    int month = 3;
};

// Does the same as run(); the cause table uses this name.
void sql(DataModule &dm, const QString &text)
{
    dm.execute(QStringLiteral("fixture"), text);
}

// Adds worker 4 to the journal's people and one accepted entry on 9 March at price 10. This entry
// gives the "j8 n1" in each WorkerIdentity key.
void fourthWorker(DataModule &dm, const QString &register_)
{
    sql(dm, QStringLiteral("insert into accounts_dep.person(id, fio) values (4, 'Орлов О.О.')"));
    // An empty argument leaves worker 4 out of the register entirely, which gives NotInRegister.
    // Otherwise the text is one or more value tuples for the register.
    if (!register_.isEmpty())
        sql(dm, QStringLiteral("insert into cmn_contractor.person(id, s_caption, s_code) values ") + register_);
    addEntry(dm, {.worker = 4, .date = mar(9), .price = 10, .ok = "ok"});
}

const std::vector<Cause> &causes()
{
    using K = FindingKind;
    // Built once, so the data function and the test see the same order and an index picks the same
    // cause in both.
    static const std::vector<Cause> list = {
        {"worker in no register row", K::WorkerIdentity, [](DataModule &dm) { fourthWorker(dm, {}); },
         {"WorkerIdentity NotInRegister w4 j8 n1"}, "нет в реестре людей"},
        {"worker by code only", K::WorkerIdentity,
         [](DataModule &dm) { fourthWorker(dm, "(104, 'Орлов', '4')"); },
         {"WorkerIdentity NoIdRow w4 j8 n1"}, "id 4 нет в реестре"},
        {"worker by id, no code", K::WorkerIdentity,
         [](DataModule &dm) { fourthWorker(dm, "(4, 'Орлов', null)"); },
         {"WorkerIdentity NoCodeRow w4 j8 n1"}, "(кода нет)"},
        {"worker by id, a personnel number as code", K::WorkerIdentity,
         [](DataModule &dm) { fourthWorker(dm, "(4, 'Орлов', '800004')"); },
         {"WorkerIdentity NoCodeRow w4 j8 n1"}, "(код 800004)"},
        {"a code with blanks around is still his", K::WorkerIdentity,
         [](DataModule &dm) { fourthWorker(dm, "(4, 'Орлов', ' 4 ')"); }, {}},
        {"two register rows with his code", K::WorkerIdentity,
         [](DataModule &dm) { fourthWorker(dm, "(4, 'Орлов', '4'), (104, 'Орлов О.', '4')"); },
         {"WorkerIdentity CodeTwice w4 j8 n1", "WorkerIdentity TwoNames w4 j8 n1"}, "часы ×2"},
        {"auxiliary works only, no register row", K::WorkerIdentity,
         [](DataModule &dm) { addAuxEntry(dm, {.worker = 5, .kind = 7777, .date = mar(9)}); },
         {"WorkerIdentity NotInRegister w5"}},
        {"shift outside the journal", K::Hidden,
         [](DataModule &dm) { addEntry(dm, {.date = mar(9), .shift = 5, .price = 10, .ok = "ok"}); },
         {"Hidden ShiftOutside w1 09.03 s5 o11 j8 100.00"}, "оплачено 100.00 р."},
        {"operation gone", K::Hidden,
         [](DataModule &dm) { addEntry(dm, {.oper = 99, .date = mar(9), .price = 10, .ok = "ok"}); },
         {"Hidden OperationGone w1 09.03 s1 o99 j8 100.00"}},
        {"operation kind gone", K::Hidden,
         [](DataModule &dm) {
             // Operation 14 points at kind 99 and has a norm matching its price. The expected
             // finding is therefore only the hidden entry, with KindGone as the reason.
             sql(dm, "insert into accounts_dep.oper(id, vid, naimen, i_id) values (14, 99, 0, 501)");
             sql(dm, "insert into accounts_dep.norm(o_id, norma, prize, price) values (14, 1, 0, 10)");
             addEntry(dm, {.oper = 14, .date = mar(9), .price = 10, .ok = "ok"});
         },
         {"Hidden KindGone w1 09.03 s1 o14 j8 100.00"}},
        {"product gone", K::Hidden,
         [](DataModule &dm) { addEntry(dm, {.product = 999, .date = mar(9), .price = 10, .ok = "ok"}); },
         {"Hidden ProductGone w1 09.03 s1 o11 j8 100.00"}},
        {"a sheet row twice", K::SheetHours,
         [](DataModule &dm) {
             // The second March row for worker 1, shift 1 adds 8 to the 8 already posted for 2
             // March. The sheet says 16 against the journal's 8, from 2 rows.
             sql(dm, "insert into accounts_dep.h_tabel(w_id, smena, month, year, d2) values (1, 1, 3, 2026, 8)");
         },
         {"SheetHours w1 02.03 s1 j8 h16"}, "16 ч (строк табеля: 2)"},
        {"hours of a day the month does not have", K::SheetHours,
         [](DataModule &dm) {
             // April has no 31st, so the 5 hours stored there cannot belong to any day. This is
             // why the cause checks month 4.
             sql(dm, "insert into accounts_dep.h_tabel(w_id, smena, month, year, d31) values (1, 1, 4, 2026, 5)");
         },
         {"SheetHours DayBeyondMonth w1 day31 s1 h5"}, "5 ч", 4},
        {"overtime cell stale", K::SheetHours,
         [](DataModule &dm) { sql(dm, "update accounts_dep.h_tabel set d7=5 where smena=4"); },
         {"SheetHours w1 07.03 s4 j2 h5"}},
        {"sheet hours without entries", K::SheetHours,
         [](DataModule &dm) {
             // Sheet hours on a day with no entries at all, so the key has an "h8" and no "j"
             // part.
             sql(dm, "update accounts_dep.h_tabel set d20=8 where w_id=1 and smena=1 and month=3");
         },
         {"SheetHours w1 20.03 s1 h8"}, "8 ч"},
        {"auxiliary night work without its row", K::AuxiliaryHours,
         [](DataModule &dm) {
             // Night auxiliary work added without posting, so no sheet row exists for it:
             // NoSheetRow.
             addAuxEntry(dm, {.worker = 2, .kind = 7778, .night = 1, .date = mar(6), .hours = 5});
         },
         {"AuxiliaryHours NoSheetRow w2 aux7778/1 j5 n1"}, "строки нет"},
        {"Saturday not doubled", K::PriceOffNorm,
         [](DataModule &dm) { addEntry(dm, {.date = mar(14), .price = 10, .ok = "ok"}); },
         {"PriceOffNorm w1 14.03 s1 o11 j8 -100.00"}, "по нормативу 10 × 2 = 20"},
        {"no price at all", K::PriceOffNorm,
         [](DataModule &dm) {
             // Shift 3 priced 12 matches its norm 10 × 1.2. Nulling the price afterwards is what
             // makes it NoPrice, counted as the full 12 short: -120.00.
             const int id = addEntry(dm, {.date = mar(9), .shift = 3, .price = 12, .ok = "ok"});
             sql(dm, QStringLiteral("update accounts_dep.smena set cena=null where id=%1").arg(id));
         },
         {"PriceOffNorm NoPrice w1 09.03 s3 o11 j8 -120.00"}, "по нормативу 10 × 1.2 = 12"},
        {"rounded as the editor rounds", K::PriceOffNorm,
         [](DataModule &dm) {
             // A norm of 1.03125 against a price of 1.0312 must raise no finding. The comparison
             // rounds the norm as the editor does before comparing.
             sql(dm, "insert into accounts_dep.oper(id, vid, naimen, i_id) values (15, 1, 1, 501)");
             sql(dm, "insert into accounts_dep.norm(o_id, norma, prize, price) values (15, 1, 0, 1.03125)");
             addEntry(dm, {.oper = 15, .date = mar(9), .price = 1.0312, .ok = "ok"});
         },
         {}},
        {"two colours are two works", K::DuplicateWork,
         [](DataModule &dm) {
             // Identical entries that differ only in colour, 1 and 9003, must not count as the
             // same work entered twice.
             for (int colour : {1, 9003})
                 addEntry(dm, {.worker = 2, .oper = 12, .product = 502, .date = mar(16), .price = 3,
                               .ok = "ok", .color = colour});
         },
         {}},
        {"every mark but the accepted and hidden ones", K::NotAccepted,
         [](DataModule &dm) {
             // A mark of "", "xx" or upper-case "OK" counts as not accepted. Only the marks used
             // for accepted and hidden entries are exempt.
             for (const char *mark : {"", "xx", "OK"})
                 addEntry(dm, {.date = mar(9), .shift = 2, .price = 10, .ok = QString::fromUtf8(mark)});
             // addEntry takes the mark as text, so the null mark is set by an update after the
             // insert. Together with the three above this gives n4 for 9 March, shift 2.
             const int id = addEntry(dm, {.date = mar(9), .shift = 2, .price = 10, .ok = "no"});
             sql(dm, QStringLiteral("update accounts_dep.smena set ok=null where id=%1").arg(id));
         },
         {"NotAccepted 09.03 s2 n4"}},
    };
    return list;
}

} // namespace

// Each test starts from the month that init() builds, on the one connection opened in
// initTestCase.
class MonthCheckTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_dm;

    DataModule &dm() { return *m_dm; }

    // Posting after adding brings the sheet into step with this entry. Tests that want a stale
    // sheet call addEntry alone instead.
    int posted(const Entry &e)
    {
        const int id = addEntry(dm(), e);
        HoursPosting(dm()).save(pieceWorkKey(e.worker, e.shift, e.date));
        return id;
    }
    // As posted(), for an auxiliary work, using the auxiliary posting key of worker, kind, night
    // and date.
    int postedAux(const AuxEntry &e)
    {
        const int id = addAuxEntry(dm(), e);
        HoursPosting(dm()).save(auxiliaryKey(e.worker, e.kind, e.night, e.date));
        return id;
    }
    // Always checks as of kToday, whatever month is asked for.
    MonthCheckResult check(int month = 3, int year = 2026)
    {
        return MonthCheck(dm()).run(month, year, kToday);
    }
    // Returns a pointer into r.findings, valid only while r lives, or null when r has no finding
    // of that kind.
    const Finding *first(const MonthCheckResult &r, FindingKind kind)
    {
        for (const Finding &f : r.findings)
            if (f.kind == kind)
                return &f;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connect();
        // Makes number and date texts follow the C locale rather than the machine's.
        QLocale::setDefault(QLocale::c());
    }
    // The connection is released before the test database object it came from.
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // A month kept as the program keeps it: every entry accepted, priced
    // at its operation's lowest norm with the factors of its day and
    // shift (a Saturday's overtime, a night's painting), posted; an
    // auxiliary work posted; both workers found by id and by code.
    void init()
    {
        loadShop(dm());
        addAuxiliaryKinds(dm());
        // Gives worker 1 the register code '1'.
        run(dm(), QStringLiteral("update cmn_contractor.person set s_code='1' where id=1"));
        // Renumbers register row 100 as 2, so the second worker is found by id as well.
        run(dm(), QStringLiteral("update cmn_contractor.person set id=2 where id=100"));
        // Price 10 equals operation 11's norm on a plain weekday shift.
        posted({.worker = 1, .date = mar(2), .shift = 1, .hours = 8, .price = 10, .ok = "ok"});
        // A night shift's painting at 3.6, which is the norm 3 with its shift factor.
        posted({.worker = 2, .oper = 12, .product = 502, .date = mar(3), .shift = 3, .hours = 8,
                .price = 3.6, .ok = "ok", .color = 9003});
        // 7 March is a Saturday. The mark "да" must also count as accepted, since the clean month
        // has no NotAccepted finding.
        posted({.worker = 1, .date = mar(7), .shift = 4, .hours = 2, .price = 30, .ok = "да"});
        // Three hours of auxiliary kind 7777, posted; the planted case in
        // onePlantedCaseOfEveryKind later changes it to 4.
        postedAux({.worker = 1, .kind = 7777, .date = mar(4), .hours = 3});
        // Another month's sheet is none of this month's business.
        run(dm(), QStringLiteral("insert into accounts_dep.h_tabel(w_id, smena, month, year, d1) values "
                                 "(1, 1, 2, 2026, 99)"));
    }

    void aCleanMonthHasNoFinding()
    {
        const MonthCheckResult r = check();
        QCOMPARE(keys(r), QStringList());
        // 16 characters is exactly the length of "Расхождений нет.", so only the summary's opening
        // sentence is compared.
        QCOMPARE(monthcheck::summary(r).left(16), QStringLiteral("Расхождений нет."));
    }

    void onePlantedCaseOfEveryKind()
    {
        // Hours: a stale day cell, a shift without its sheet row, an
        // auxiliary work changed without its posting.
        run(dm(), QStringLiteral("update accounts_dep.h_tabel set d2=6 where w_id=1 and smena=1 and month=3"));
        // Added but not posted, so the second shift has no sheet row: SheetRowMissing with 4
        // journal hours.
        addEntry(dm(), {.worker = 2, .oper = 12, .product = 502, .date = mar(5), .shift = 2, .hours = 4,
                        .price = 3, .ok = "ok", .color = 9003});
        // The auxiliary work's hours go from 3 to 4 while the sheet keeps 3: "j4 h3".
        run(dm(), QStringLiteral("update accounts_dep.fatigue set cnt=4 where id_p=1"));
        // Left unaccepted; hidden from the journal.
        posted({.worker = 1, .date = mar(9), .price = 10, .ok = "no"});
        // The mark "ta" hides the entry from the journal. The finding carries this entry's id.
        const int hidden = posted({.worker = 2, .date = mar(10), .price = 10, .ok = "ta"});
        // A worker the register holds by id, whose code is no number.
        run(dm(), QStringLiteral("insert into accounts_dep.person(id, fio) values (3, 'Сидоров С.С.')"));
        // A code that is not a whole number, so the worker is found by id but not by code:
        // NoCodeRow.
        run(dm(), QStringLiteral("insert into cmn_contractor.person(id, s_caption, s_code) values "
                                 "(3, 'Сидоров С.С.', 'ИП-003')"));
        posted({.worker = 3, .date = mar(11), .price = 10, .ok = "ok"});
        // 25 hours in one day over three shifts.
        posted({.worker = 1, .date = mar(12), .shift = 1, .hours = 8, .price = 10, .ok = "ok"});
        // 8 + 9 + 8 = 25 hours on 12 March. The DayOver24 finding opens this entry, the longest of
        // the three.
        const int longest = posted({.worker = 1, .date = mar(12), .shift = 2, .hours = 9, .price = 10,
                                    .ok = "ok"});
        // Shift 3 at 12 is 10 × 1.2, so the third shift raises no price finding.
        posted({.worker = 1, .date = mar(12), .shift = 3, .hours = 8, .price = 12, .ok = "ok"});
        // After today.
        const int future = posted({.worker = 2, .date = mar(25), .price = 10, .ok = "ok"});
        // Priced at the higher of the two norms: 8 good pieces 2.50 dear.
        const int dear = posted({.worker = 1, .date = mar(13), .quantity = 10, .rejects = 2,
                                 .price = 12.5, .ok = "ok"});
        // An operation without a norm.
        run(dm(), QStringLiteral("insert into accounts_dep.oper(id, vid, naimen, i_id) values (13, 1, 1, 502)"));
        // The same work twice.
        posted({.worker = 2, .date = mar(16), .hours = 4, .price = 10, .ok = "ok"});
        // The same work a second time gives one DuplicateWork finding with n2. Its entry is this
        // later one, and entries holds both ids.
        const int twice = posted({.worker = 2, .date = mar(16), .hours = 4, .price = 10, .ok = "ok"});

        const MonthCheckResult r = check();
        QCOMPARE(keys(r), (QStringList{
                              "SheetHours w1 02.03 s1 j8 h6",
                              "SheetRowMissing w2 s2 j4 n1",
                              "AuxiliaryHours w1 04.03 aux7777/0 j4 h3",
                              "NotAccepted 09.03 s1 n1",
                              "Hidden MarkedHidden w2 10.03 s1 o11 j8 100.00",
                              "WorkerIdentity NoCodeRow w3 j8 n1",
                              "DayOver24 w1 12.03 j25",
                              "FutureDate w2 25.03 s1 o11 j8",
                              "PriceOffNorm w1 13.03 s1 o11 j8 20.00",
                              "OperationWithoutNorm o13",
                              "DuplicateWork w2 16.03 s1 o11 j8 n2",
                          }));
        // Each of the findingKindCount kinds is planted exactly once above.
        for (int k = 0; k < findingKindCount; ++k)
            QCOMPARE(r.count(FindingKind(k)), 1);
        // Only the dear entry is off its norm: 8 good pieces × 2.50 = 20.00.
        QCOMPARE(r.priceDifference, QStringLiteral("20.00"));
        // What the window opens and accepts.
        QCOMPARE(first(r, FindingKind::Hidden)->entry, hidden);
        QCOMPARE(first(r, FindingKind::FutureDate)->entry, future);
        QCOMPARE(first(r, FindingKind::PriceOffNorm)->entry, dear);
        QCOMPARE(first(r, FindingKind::DuplicateWork)->entry, twice);
        QCOMPARE(first(r, FindingKind::DuplicateWork)->entries.size(), 2);
        QCOMPARE(first(r, FindingKind::DayOver24)->entry, longest);
        QCOMPARE(r.unaccepted().size(), 1);
        // The mends the findings offer.
        const QList<Mend> mends = {Mend::RebuildSheet, Mend::RebuildSheet, Mend::RebuildSheet,
                                   Mend::Accept,       Mend::None,         Mend::None,
                                   Mend::OpenEntry,    Mend::OpenEntry,    Mend::OpenEntry,
                                   Mend::OpenNorms,    Mend::OpenEntry};
        for (int i = 0; i < r.findings.size(); ++i)
            QCOMPARE(r.findings[i].mend, mends[i]);
        // Names and texts as the list shows them.
        const Finding &price = *first(r, FindingKind::PriceOffNorm);
        QCOMPARE(price.workerName, QStringLiteral("Иванов Иван Иванович"));
        QCOMPARE(price.operationText, QStringLiteral("КР-100; Резка; Готовая продукция"));
        QCOMPARE(price.journal, QStringLiteral("цена 12.5; 8 шт."));
        QCOMPARE(price.sheet, QStringLiteral("по нормативу 10"));
        // The identity finding explains the non-numeric code in its sheet text.
        QVERIFY(first(r, FindingKind::WorkerIdentity)->sheet.contains(QStringLiteral("«ИП-003» не целое число")));
    }

    // The causes within a kind, each planted on the clean month; only the
    // findings of the kind looked at count.
    void causesWithinAKind_data()
    {
        QTest::addColumn<int>("index");
        // One data row per cause, named by the cause and carrying its index into causes().
        for (int i = 0; i < int(causes().size()); ++i)
            QTest::newRow(causes()[i].name) << i;
    }
    void causesWithinAKind()
    {
        QFETCH(int, index);
        const Cause &c = causes()[index];
        c.plant(dm());
        // The same clean month, checked in the month the cause needs.
        const MonthCheckResult r = check(c.month);
        QStringList found;
        for (const Finding &f : r.findings)
            if (f.kind == c.kind)
                found << key(f);
        QCOMPARE(found, c.expected);
        // The sheet text is checked only on the first finding of the kind.
        if (!c.sheetSays.isEmpty()) {
            QVERIFY(!r.findings.isEmpty());
            const Finding *f = first(r, c.kind);
            QVERIFY(f);
            QVERIFY2(f->sheet.contains(c.sheetSays), qPrintable(f->sheet));
        }
    }

    // Three entries each half a kopeck dear: 1.5 kopecks in all, which
    // rounds to 2. Added up in binary floating point the half kopecks are
    // a shade less, and the month would show 1.
    void theMonthsPriceDifferenceIsExact()
    {
        // Each entry is 1 piece at 10.005 against a norm of 10, so 0.005 dear.
        for (int day : {9, 10, 11})
            posted({.worker = 1, .date = mar(day), .quantity = 1, .price = 10.005, .ok = "ok"});
        const MonthCheckResult r = check();
        QCOMPARE(r.count(FindingKind::PriceOffNorm), 3);
        for (const Finding &f : r.findings)
            QCOMPARE(f.amount, QStringLiteral("0.01"));
        // 3 × 0.005 = 0.015 is summed exactly and rounds to 0.02. Adding the rounded amounts would
        // give 0.03, and binary floating point would give 0.01.
        QCOMPARE(r.priceDifference, QStringLiteral("0.02"));
        QVERIFY(monthcheck::summary(r).contains(QStringLiteral("(разница 0.02 р.)")));
    }

    // Stale and doubled rows, a shift and an auxiliary night work without
    // rows: rebuilt, the sheet agrees with both journals day by day, the
    // check finds nothing, and other months stay as they were.
    void rebuildingBringsTheSheetInStepWithBothJournals()
    {
        // d2 and d20 on the same row are two SheetHours findings. The doubled day-3 row below is
        // the third.
        run(dm(), QStringLiteral("update accounts_dep.h_tabel set d2=6, d20=4 where w_id=1 and smena=1 and month=3"));
        // A second row for worker 2, shift 3 doubles the 8 hours posted for 3 March.
        run(dm(), QStringLiteral("insert into accounts_dep.h_tabel(w_id, smena, month, year, d3) values "
                                 "(2, 3, 3, 2026, 8)"));
        addEntry(dm(), {.worker = 2, .oper = 12, .product = 502, .date = mar(5), .shift = 2, .hours = 4,
                        .price = 3, .ok = "ok", .color = 9003});
        // Changes auxiliary hours without posting them.
        run(dm(), QStringLiteral("update accounts_dep.fatigue set cnt=5 where id_p=1"));
        // Night auxiliary work with no sheet row at all.
        addAuxEntry(dm(), {.worker = 2, .kind = 7778, .night = 1, .date = mar(6), .hours = 6});
        // Snapshot of the other months' rows, compared again after the rebuild.
        const QString otherMonth = rowsText(dm(), QStringLiteral("select * from accounts_dep.h_tabel "
                                                                 "where month<>3 order by id"));
        QCOMPARE(check().count(FindingKind::SheetHours), 3);

        MonthCheck(dm()).rebuildSheet(3, 2026);
        // February's stray day is February's.
        QCOMPARE(sheetVersusJournal(dm()).filter(QStringLiteral(".03.2026")), QStringList());
        QCOMPARE(auxSheetVersusEntries(dm()), QStringList());
        QCOMPARE(keys(check()), QStringList());
        QCOMPARE(rowsText(dm(), QStringLiteral("select * from accounts_dep.h_tabel where month<>3 order by id")),
                 otherMonth);
        // One auxiliary row each: kind 7777 for worker 1 and the night 7778 for worker 2.
        QCOMPARE(sheetRows(dm(), QStringLiteral("month=3 and i_type in (7777, 7778)")), 2);
    }

    // A day of auxiliary works too large for a cell: nothing of the
    // rebuild stays, the piece-work rows it had already made included.
    void aFailedRebuildLeavesTheMonthAsItWas()
    {
        run(dm(), QStringLiteral("update accounts_dep.h_tabel set d2=6 where w_id=1 and smena=1 and month=3"));
        // Two entries of 2147483647 hours on one day sum past what the cell can hold, so the
        // rebuild fails partway.
        addAuxEntry(dm(), {.worker = 1, .kind = 7777, .date = mar(9), .hours = 2147483647});
        addAuxEntry(dm(), {.worker = 1, .kind = 7777, .date = mar(9), .hours = 2147483647});
        // Taken with the stale d2=6 in place, which a completed rebuild would have corrected.
        const QString before = rowsText(dm(), QStringLiteral("select * from accounts_dep.h_tabel order by id"));
        QVERIFY_THROWS_EXCEPTION(DbError, MonthCheck(dm()).rebuildSheet(3, 2026));
        // The failure must leave no transaction open on the connection.
        QVERIFY(!dm().inTransaction());
        QCOMPARE(rowsText(dm(), QStringLiteral("select * from accounts_dep.h_tabel order by id")), before);
    }

    // Only what the check listed is accepted: an entry added after it
    // waits for the next check, one hidden meanwhile stays hidden.
    void acceptingTakesTheListedEntriesOnly()
    {
        const int a = posted({.worker = 1, .date = mar(9), .price = 10, .ok = "no"});
        const int b = posted({.worker = 2, .date = mar(9), .price = 10, .ok = ""});
        const int c = posted({.worker = 2, .date = mar(10), .shift = 2, .price = 10, .ok = "no"});
        const MonthCheckResult r = check();
        // Entries a and b share 9 March, shift 1 and form one group of two. Entry c forms its own
        // group.
        QCOMPARE(keys(r), (QStringList{"NotAccepted 09.03 s1 n2", "NotAccepted 10.03 s2 n1"}));
        QCOMPARE(r.unaccepted(), (QVector<int>{a, b, c}));

        // Added after the check, so it is not in r.unaccepted().
        const int later = posted({.worker = 1, .date = mar(11), .price = 10, .ok = "no"});
        // Hidden after the check. Accepting must not overwrite its mark.
        run(dm(), QStringLiteral("update accounts_dep.smena set ok='ta' where id=%1").arg(c));
        // Of the three listed entries, only a and b are still unaccepted, so 2 are changed.
        QCOMPARE(MonthCheck(dm()).accept(r.unaccepted()), 2);
        QCOMPARE(rowsText(dm(), QStringLiteral("select id, ok from accounts_dep.smena where id in (%1, %2, %3, "
                                               "%4) order by id")
                                    .arg(a)
                                    .arg(b)
                                    .arg(c)
                                    .arg(later)),
                 QStringLiteral("%1,ok\n%2,ok\n%3,ta\n%4,no").arg(a).arg(b).arg(c).arg(later));
        // The later entry now waits, and c shows up as hidden.
        QCOMPARE(keys(check()), (QStringList{"NotAccepted 11.03 s1 n1", "Hidden MarkedHidden w2 10.03 s2 o11 j8 100.00"}));
        // An empty list accepts nothing.
        QCOMPARE(MonthCheck(dm()).accept({}), 0);
    }

    // The printed list: grouped by kind under the month's title and the
    // summary, each kind with its count and the price kind with its
    // difference.
    void thePrintedList()
    {
        posted({.worker = 1, .date = mar(9), .price = 10, .ok = "no"});
        posted({.worker = 1, .date = mar(13), .quantity = 10, .rejects = 2, .price = 12.5, .ok = "ok"});
        const MonthCheckResult r = check();
        const report::Document doc = monthcheck::document(r);
        QStringList texts;
        for (const report::Page &page : doc.pages)
            for (const report::Box &box : page.boxes)
                texts << box.text;
        QVERIFY(texts.contains(QStringLiteral("Сверка месяца: Март 2026 г.")));
        QVERIFY(texts.contains(QStringLiteral("Не принято")));
        // Each kind's heading is followed by its count.
        QVERIFY(texts.contains(QStringLiteral("Не принято: 1")));
        QVERIFY(texts.contains(QStringLiteral("Цена не по нормативу: 1, разница 20.00 р.")));
        QVERIFY(texts.contains(QStringLiteral("20.00")));
        // Two findings in all: the unaccepted entry and the dear one.
        QVERIFY(texts.contains(QStringLiteral("Всего найдено: 2")));
        QVERIFY(std::any_of(texts.begin(), texts.end(),
                            [](const QString &t) { return t.startsWith(QStringLiteral("Найдено: 2.")); }));
        // Written as the preview's "PDF" writes it, every text reads back.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("check.pdf"));
        QCOMPARE(report::pdf::write(doc, pdf), report::pdf::Outcome::Written);
        QProcess pdftotext;
        // "-layout" keeps the lines together, and "-" sends the text to standard output.
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // The summary line reports a zero count for sheet-against-journal findings.
        for (const char *t : {"Сверка месяца: Март 2026 г.", "Табель ≠ журнал: 0;", "Иванов Иван Иванович",
                              "цена 12.5; 8 шт.", "по нормативу 10", "Открыть, выбрать операцию"})
            QVERIFY2(text.contains(QString::fromUtf8(t)), t);
        // A clean month still prints its page.
        MonthCheckResult empty;
        empty.month = 3;
        empty.year = 2026;
        const report::Document clean = monthcheck::document(empty);
        QCOMPARE(clean.pages.size(), size_t(1));
    }

    void theWorkbook()
    {
        posted({.worker = 1, .date = mar(13), .quantity = 10, .rejects = 2, .price = 12.5, .ok = "ok"});
        // One piece at 10.5 against the norm 10 gives 0.5.
        posted({.worker = 1, .date = mar(16), .quantity = 1, .price = 10.5, .ok = "ok"});
        const MonthCheckResult r = check();
        QTemporaryDir dir;
        Spreadsheet sheet;
        sheet.setFolder(dir.path());
        // Stands in for opening the saved file, reporting success without opening anything.
        sheet.setOpener([](const QString &) { return true; });
        QVERIFY(monthcheck::exportTo(r, sheet));
        QCOMPARE(sheet.savedFiles().size(), 1);
        QProcess xlsx2csv;
        // Converts the first sheet of the saved workbook to CSV on standard output.
        xlsx2csv.start(QStringLiteral("xlsx2csv"), {sheet.savedFiles().first()});
        QVERIFY(xlsx2csv.waitForFinished(30000));
        QCOMPARE(xlsx2csv.exitCode(), 0);
        // Carriage returns are removed and empty lines dropped before counting.
        const QStringList lines = QString::fromUtf8(xlsx2csv.readAllStandardOutput())
                                      .remove(QLatin1Char('\r'))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Five lines in all; the header is on the third and the two findings are on the fourth and
        // fifth.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0].section(QLatin1Char(','), 0, 0), QStringLiteral("Сверка месяца: Март 2026"));
        // In CSV the two headings that contain a comma are quoted.
        QCOMPARE(lines[2], QStringLiteral("Вид,Рабочий,Дата,Смена,Операция,Журнал,Табель и справочник,Сумма р.,Что сделать")
                               .replace(QStringLiteral("Табель и справочник"), QStringLiteral("\"Табель, справочник\""))
                               .replace(QStringLiteral("Сумма р."), QStringLiteral("\"Сумма, р.\"")));
        // The amounts are numbers the spreadsheet adds up.
        QCOMPARE(lines[3].section(QLatin1Char(','), 0, 4),
                 QStringLiteral("Цена не по нормативу,Иванов Иван Иванович,13.03.2026,1,КР-100; Резка; Готовая продукция"));
        // The amount is stored as the number 20, not the text "20.00".
        QVERIFY2(lines[3].contains(QStringLiteral(",20,")), qPrintable(lines[3]));
        // The second finding's amount is the number 0.5.
        QVERIFY2(lines[4].contains(QStringLiteral(",0.5,")), qPrintable(lines[4]));
    }
};

QTEST_MAIN(MonthCheckTest)
#include "test_monthcheck.moc"
