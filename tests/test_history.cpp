// The change history against a real server, without windows: every way the
// program writes leaves exactly the rows it should, each saying who wrote
// it; a write from psql is recorded with what psql says about itself; the
// triggers never fail a write nor change what it returns, whatever the
// session; the texts a clerk reads; the readings behind the two windows;
// and a database without the history.
#include "app/connection.h"
#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/sqltext.h"
#include "fixtures.h"
#include "history/changes.h"
#include "history/describe.h"
#include "history/identity.h"
#include "import/legacyimport.h"
#include "journal/hoursposting.h"
#include "journal/journal.h"
#include "journal/shiftentry.h"
#include "recording.h"
#include "reference/kinds.h"
#include "reference/norms.h"
#include "reference/operations.h"
#include "reference/products.h"
#include "reference/workers.h"
#include "testdb.h"
#include "timesheets/auxiliaryentry.h"
#include "timesheets/auxiliaryjournal.h"
#include "timesheets/auxiliaryrebuild.h"
#include "timesheets/rebuild.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

const QDate kDay(2026, 3, 5); // a Thursday
const history::Identity kWho{QStringLiteral("TEST-PC"), QStringLiteral("clerk"), QStringLiteral("20240216.79175")};

QString host()
{
    return qEnvironmentVariable("TABEL_TEST_HOST", QStringLiteral("127.0.0.1"));
}

// Runs SQL that sets up or bends the data on the given connection, under the name "fixture";
// unlike control() it is used where no rows are read back.
void run(DataModule &dm, const QString &sql)
{
    dm.execute(QStringLiteral("fixture"), sql);
}

// The mark the tests take before a write: the largest history id so far, or 0 when the table is
// empty thanks to coalesce. Only rows with a larger id are then read, so the setup's own rows
// never reach a comparison.
qlonglong lastId(DataModule &dm)
{
    return dm.control(QStringLiteral("select coalesce(max(id), 0) as id from accounts_dep.history"))
        .value(0, QStringLiteral("id"))
        .toLongLong();
}

// Renders one JSON value the way the expected lines spell it. Null and a missing value both give
// "null", so a short pair still prints. Numbers use up to 15 significant digits, so 12.5 stays
// "12.5" and 8 stays "8", not "8.0". Anything else goes through its variant's text, e.g.
// "2026-03-05".
QString jsonText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("null");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toVariant().toString();
}

// The rows the history got after the mark, one line each, sorted:
// "smena U kol_vo:12>20", "h_tabel I d5=8 posting". A change lists every
// changed column; an insert or a delete only the sheet's day cells.
QStringList linesAfter(DataModule &dm, qlonglong mark)
{
    // changes is cast to text so that Qt can parse it as JSON. A null changes column reads as an
    // empty string, and fromJson then yields an empty object, so such a row shows only its table,
    // action and cause.
    const RowSet r = dm.control(QStringLiteral("select table_name, action, changes::text as changes, cause "
                                               "from accounts_dep.history where id > %1 order by id")
                                    .arg(mark));
    QStringList out;
    for (int i = 0; i < r.size(); ++i) {
        const QString table = r.value(i, "table_name").toString();
        const QString action = r.value(i, "action").toString();
        const QJsonObject changes =
            QJsonDocument::fromJson(r.value(i, "changes").toString().toUtf8()).object();
        QStringList parts{table, action};
        // QJsonObject keeps its keys sorted, so columns come out alphabetically, e.g. "d5:99>8
        // d6:null>4 i_type:null>0". The expected lines rely on that order.
        for (const QString &column : changes.keys()) {
            // An update stores each changed column as a two-element array [old, new]. An insert or
            // delete stores the row's values instead, and only h_tabel's day cells (d1, d5, d31,
            // …) are kept from those, so "smena I" carries no columns.
            if (action == QLatin1String("U")) {
                const QJsonArray pair = changes.value(column).toArray();
                parts << column + ':' + jsonText(pair.at(0)) + '>' + jsonText(pair.at(1));
            } else if (table == QLatin1String("h_tabel") && QRegularExpression("^d\\d+$").match(column).hasMatch()) {
                parts << column + '=' + jsonText(changes.value(column));
            }
        }
        // The cause, e.g. "posting", "rebuild" or "import", is added only when the row has one.
        // Rows written by plain table writes end without it.
        const QString cause = r.value(i, "cause").toString();
        if (!cause.isEmpty())
            parts << cause;
        out << parts.join(' ');
    }
    // Sorting makes the comparison blind to the order the triggers fired in, e.g. whether the
    // sheet update or the entry update came first in one save.
    out.sort();
    return out;
}

// Who the rows after the mark say wrote them, each different answer once.
QStringList whoAfter(DataModule &dm, qlonglong mark)
{
    // Seven columns joined by '|', each null shown as '-', the last being whether the server saw a
    // client address ("true"/"false"). distinct collapses identical writers, so a one-element
    // result means every row after the mark came from the same identity.
    const RowSet r = dm.control(
        QStringLiteral("select distinct coalesce(program_role, '-') || '|' || coalesce(client_host, '-') || '|' "
                       "|| coalesce(os_user, '-') || '|' || coalesce(build, '-') || '|' || coalesce(application, "
                       "'-') || '|' || coalesce(db_user, '-') || '|' || (client_addr is not null)::text as who "
                       "from accounts_dep.history where id > %1 order by 1")
            .arg(mark));
    QStringList out;
    for (int i = 0; i < r.size(); ++i)
        out << r.value(i, "who").toString();
    return out;
}

// The writer line expected from the program's connection: the role started in initTestCase, then
// kWho's host, user and build, the application name "tabel", the login sys, and a client address
// because the connection goes over the network to host().
const QString kProgram = QStringLiteral("full_access|TEST-PC|clerk|20240216.79175|tabel|sys|true");

// The form's fields as text, the way a clerk types them. Rejects are always 0. Only operation 12
// gets a colour ("9003"); for the others it stays empty. The date defaults to kDay.
EntryFields entryFields(int operationId, int quantity, int hours, const QDate &date = kDay)
{
    EntryFields f;
    f.worker = shopWorker(1).name;
    f.operation = shopOperation(operationId).text;
    f.quantity = QString::number(quantity);
    f.rejects = QStringLiteral("0");
    f.hours = QString::number(hours);
    f.colour = operationId == 12 ? QStringLiteral("9003") : QString();
    f.date = date;
    return f;
}

// Fields for an auxiliary work of worker 1 on the fixed nomenclature. The kind is passed through
// unchanged, e.g. 7777 for the added work.
AuxiliaryFields auxFields(int kind, int hours)
{
    AuxiliaryFields f;
    f.worker = shopWorker(1).name;
    f.nomenclature = QStringLiteral("Кронштейны");
    f.hours = QString::number(hours);
    f.kind = kind;
    return f;
}

// The program's objects on one connection, as its windows hold them.
struct Shop
{
    // Both journals share the one DataModule, so every write a path makes goes through the session
    // whose identity and role initTestCase set, and every history row names that writer.
    explicit Shop(DataModule &dm) : dm(dm), journal(dm), aux(dm)
    {
        journal.setHiddenMark(QStringLiteral("ta"));
        journal.setLoginWord(QStringLiteral("5283"));
    }
    // The journal of the day and shift, standing on the entry.
    void journalOn(int entryId, int shift = 1)
    {
        journal.setShift(shift);
        journal.load(kDay);
        ResultSet &q = journal.current();
        for (int r = 0; r < q.rowCount(); ++r)
            if (q.value(r, "id").toInt() == entryId)
                q.setCurrentRow(r);
    }
    void auxOn(int entryId)
    {
        aux.load(kDay);
        ResultSet &q = aux.entries();
        for (int r = 0; r < q.rowCount(); ++r)
            if (q.value(r, "id").toInt() == entryId)
                q.setCurrentRow(r);
    }
    // Adds the entry through the fixture, then runs the program's own posting for that worker,
    // shift and date. The sheet then already agrees with the entry when the mark is taken, so a
    // later edit that keeps the hours leaves no h_tabel row (see "entry's quantity changed").
    int posted(const Entry &e)
    {
        const int id = addEntry(dm, e);
        HoursPosting(dm).save(pieceWorkKey(e.worker, e.shift, e.date));
        return id;
    }
    // The same for an auxiliary work, keyed by worker, kind, night flag and date instead of shift.
    int auxPosted(const AuxEntry &e)
    {
        const int id = addAuxEntry(dm, e);
        HoursPosting(dm).save(auxiliaryKey(e.worker, e.kind, e.night, e.date));
        return id;
    }
    // Reads the id column of the query's first row as an int. The tests use it to find a row they
    // just created by its text.
    int idOf(const QString &sql) { return dm.control(sql).value(0, "id").toInt(); }

    DataModule &dm;
    Journal journal;
    AuxiliaryJournal aux;
    int entry = 0; // what the setup made for the action
};

// One way the program writes: setup runs before the mark and its rows are not compared, write runs
// after it, and rows lists the expected lines in linesAfter's form. The order of rows does not
// matter, since both sides are sorted.
struct WritePath
{
    const char *name;
    std::function<void(Shop &)> setup;
    std::function<void(Shop &)> write;
    QStringList rows;
};

const QVector<WritePath> &writePaths()
{
    // Built once and shared by the data function, which names the rows, and the test, which
    // indexes them. The lambdas capture nothing, so reuse across rows is harmless.
    static const QVector<WritePath> paths{
        {"entry added",
         nullptr,
         [](Shop &s) {
             ShiftEntry e(s.journal);
             e.beginNew(kDay);
             e.takeWorker(shopWorker(1));
             e.takeOperation(shopOperation(11));
             // There is no setup, so worker 1 has no sheet row for March yet. Posting 8 hours
             // therefore inserts the row with d5=8.
             QVERIFY(e.save(entryFields(11, 12, 8), kDay));
         },
         {"h_tabel I d5=8 posting", "smena I"}},
        {"second entry of the day",
         [](Shop &s) { s.posted({.worker = 1, .date = kDay, .hours = 8}); },
         [](Shop &s) {
             ShiftEntry e(s.journal);
             e.beginNew(kDay);
             e.takeWorker(shopWorker(1));
             e.takeOperation(shopOperation(12));
             QVERIFY(e.save(entryFields(12, 5, 3), kDay));
         },
         {"h_tabel U d5:8>11 posting", "smena I"}},
        {"entry's quantity changed",
         [](Shop &s) { s.entry = s.posted({.worker = 1, .date = kDay, .hours = 8, .quantity = 12}); },
         [](Shop &s) {
             s.journalOn(s.entry);
             ShiftEntry e(s.journal);
             EntryFields f = *e.beginChange();
             f.quantity = QStringLiteral("20");
             QVERIFY(e.save(f, kDay));
         },
         // The day's hours stay: the posting writes nothing.
         {"smena U kol_vo:12>20"}},
        {"entry moved to the next day",
         [](Shop &s) { s.entry = s.posted({.worker = 1, .date = kDay, .hours = 8}); },
         [](Shop &s) {
             // Moving the entry to the 6th with 6 hours empties d5 and fills d6. The expected
             // lines show these as two separate updates of the sheet, next to one entry update
             // that lists both changed columns.
             s.journalOn(s.entry);
             ShiftEntry e(s.journal);
             EntryFields f = *e.beginChange();
             f.date = kDay.addDays(1);
             f.hours = QStringLiteral("6");
             QVERIFY(e.save(f, kDay));
         },
         {"h_tabel U d5:8>null posting", "h_tabel U d6:null>6 posting",
          "smena U data:2026-03-05>2026-03-06 time:8>6"}},
        {"entry deleted",
         [](Shop &s) { s.entry = s.posted({.worker = 1, .date = kDay, .hours = 8}); },
         [](Shop &s) {
             s.journalOn(s.entry);
             QVERIFY(s.journal.deleteCurrent());
         },
         {"h_tabel U d5:8>null posting", "smena D"}},
        {"entry accepted",
         [](Shop &s) { s.entry = s.posted({.worker = 1, .date = kDay}); },
         [](Shop &s) {
             s.journalOn(s.entry);
             // The setup's entry has no acceptance mark, so toggling sets it: ok goes from "no" to
             // "ok".
             QVERIFY(s.journal.toggleAcceptance());
         },
         {"smena U ok:no>ok"}},
        {"acceptance taken back",
         [](Shop &s) { s.entry = s.posted({.worker = 1, .date = kDay, .ok = QStringLiteral("да")}); },
         [](Shop &s) {
             s.journalOn(s.entry);
             // Starting from an accepted entry, the same toggle takes the mark back to "no".
             QVERIFY(s.journal.toggleAcceptance());
         },
         {"smena U ok:да>no"}},
        {"auxiliary work added",
         nullptr,
         [](Shop &s) {
             s.aux.load(kDay);
             AuxiliaryEntry e(s.aux);
             e.beginNew();
             e.takeWorker(shopWorker(1));
             e.takeNomenclature({10, QStringLiteral("Кронштейны")});
             // Adding auxiliary work writes its own row in fatigue and, like a piece-work entry,
             // posts its 8 hours into a new sheet row.
             QVERIFY(e.save(auxFields(7777, 8), kDay, false));
         },
         {"fatigue I", "h_tabel I d5=8 posting"}},
        {"auxiliary work's hours changed",
         [](Shop &s) { s.entry = s.auxPosted({.worker = 1, .date = kDay, .hours = 8}); },
         [](Shop &s) {
             s.auxOn(s.entry);
             AuxiliaryEntry e(s.aux);
             AuxiliaryFields f = *e.beginChange();
             f.hours = QStringLiteral("6");
             // Only the hours change, 8 to 6. The work row's cnt and the posted cell move
             // together.
             QVERIFY(e.save(f, kDay, false));
         },
         {"fatigue U cnt:8>6", "h_tabel U d5:8>6 posting"}},
        {"auxiliary work deleted",
         [](Shop &s) { s.entry = s.auxPosted({.worker = 1, .date = kDay, .hours = 8}); },
         [](Shop &s) {
             s.auxOn(s.entry);
             QVERIFY(s.aux.deleteCurrent());
         },
         {"fatigue D", "h_tabel U d5:8>null posting"}},
        {"average piece rate repriced",
         [](Shop &s) {
             // 10 good pieces at 10 in 8 hours: 12.50 an hour.
             s.posted({.worker = 1, .date = kDay, .hours = 8, .quantity = 10, .price = 10});
             // Worked numbers: 10 pieces × 10 = 100 over 8 hours gives 12.5. The one kind-7778 row
             // stored at price 0 is repriced, so recalculateAverageRate reports 1 and the history
             // holds one fatigue update, 0>12.5.
             s.auxPosted({.worker = 1, .kind = 7778, .date = kDay, .hours = 4, .price = 0});
         },
         [](Shop &s) { QCOMPARE(s.aux.recalculateAverageRate(kDay), 1); },
         {"fatigue U price:0>12.5"}},
        {"month rebuilt",
         [](Shop &s) {
             s.posted({.worker = 1, .date = kDay, .hours = 8});
             addEntry(s.dm, {.worker = 1, .date = kDay.addDays(1), .hours = 4});
             addEntry(s.dm, {.worker = 2, .date = kDay, .shift = 2, .hours = 7});
             // A cell someone overwrote on a row without its kind, a
             // second row of one key, and a row of a key without entries.
             run(s.dm, "update accounts_dep.h_tabel set d5 = 99, i_type = null");
             run(s.dm, "insert into accounts_dep.h_tabel(w_id, smena, month, year, d7) values (1, 1, 3, 2026, 3)");
             // Worked trace of the rebuild. Worker 1's shift-1 row is restored to d5 8 from its
             // entry, gains d6 4 from the unposted next-day entry, and gets i_type 0. The extra
             // worker-1 row with d7=3 and the worker-2 shift-1 row with d9=5 are deleted. Worker
             // 2's shift-2 entry of 7 hours gets a new row.
             run(s.dm, "insert into accounts_dep.h_tabel(w_id, smena, month, year, d9) values (2, 1, 3, 2026, 5)");
         },
         [](Shop &s) { MonthRebuild(s.dm).run(3, 2026); },
         {"h_tabel D d7=3 rebuild", "h_tabel D d9=5 rebuild", "h_tabel I d5=7 rebuild",
          "h_tabel U d5:99>8 d6:null>4 i_type:null>0 rebuild"}},
        {"auxiliary rows rebuilt from their works",
         [](Shop &s) {
             s.auxPosted({.worker = 1, .date = kDay, .hours = 8});
             // The auxiliary rebuild replaces the sheet row rather than updating it, so the
             // history shows the 99 deleted and a fresh row inserted with 8.
             run(s.dm, "update accounts_dep.h_tabel set d5 = 99");
         },
         [](Shop &s) { AuxiliaryRebuild(s.dm).run(3, 2026); },
         {"h_tabel D d5=99 rebuild", "h_tabel I d5=8 rebuild"}},
        {"month rebuilt that was right",
         [](Shop &s) { s.posted({.worker = 1, .date = kDay, .hours = 8}); },
         [](Shop &s) { MonthRebuild(s.dm).run(3, 2026); },
         {}},
        {"worker added, renamed and deleted",
         nullptr,
         [](Shop &s) {
             QVERIFY(workers::save(s.dm, workers::newWorker, 0, QStringLiteral("Сидоров С."), QStringLiteral("Слесарь")));
             const int id = s.idOf("select id from accounts_dep.person where fio = 'Сидоров С.'");
             QVERIFY(workers::save(s.dm, workers::changedWorker, id, QStringLiteral("Сидоров Семён"),
                                   QStringLiteral("Слесарь")));
             // The three writes go through three different calls: save with newWorker, save with
             // changedWorker, then the delete statement. Each leaves exactly one person row.
             s.dm.execute(QStringLiteral("Workers_del"), workers::deleteSql(id));
         },
         {"person D", "person I", "person U fio:Сидоров С.>Сидоров Семён"}},
        {"operation added, changed and deleted",
         nullptr,
         [](Shop &s) {
             operations::Draft d;
             d.productId = 502;
             d.kindId = 1;
             d.mark = QStringLiteral("КН-230");
             d.kind = QStringLiteral("Резка");
             const std::optional<int> id = operations::save(s.dm, d);
             QVERIFY(id);
             // Setting mode 2 and the returned id makes the second save change the row the first
             // one inserted, which the history shows as naimen 0>1.
             d.mode = 2;
             d.operationId = *id;
             d.naimen = 1;
             QVERIFY(operations::save(s.dm, d));
             s.dm.operDel(*id);
         },
         {"oper D", "oper I", "oper U naimen:0>1"}},
        {"operation kind added, renamed and deleted",
         nullptr,
         [](Shop &s) {
             QVERIFY(kinds::save(s.dm, 1, 0, QStringLiteral("Гибка")));
             const int id = s.idOf("select id from accounts_dep.vid_oper where vid = 'Гибка'");
             QVERIFY(kinds::save(s.dm, 2, id, QStringLiteral("Гибка листа")));
             kinds::remove(s.dm, id);
         },
         {"vid_oper D", "vid_oper I", "vid_oper U vid:Гибка>Гибка листа"}},
        {"norms edited in place",
         nullptr,
         [](Shop &s) {
             NormModel m(s.dm);
             m.open(11);
             // Changing the price of the stored 12.5 norm gives one update.
             QVERIFY(m.setCell(m.rowOfNorm(s.idOf("select id from accounts_dep.norm where price = 12.5")),
                               norms::Price, QStringLiteral("11")));
             // Writing into the row just past the stored ones (storedCount()) inserts a new norm
             // with norma 200, which the next line finds and removes.
             QVERIFY(m.setCell(m.storedCount(), norms::Norma, QStringLiteral("200")));
             QVERIFY(m.removeNorm(m.rowOfNorm(s.idOf("select id from accounts_dep.norm where norma = 200"))));
         },
         {"norm D", "norm I", "norm U price:12.5>11"}},
        {"product deleted with its operations and entries",
         [](Shop &s) {
             addEntry(s.dm, {.worker = 1, .date = kDay});
             addEntry(s.dm, {.worker = 2, .date = kDay});
         },
         [](Shop &s) {
             ProductDeletion::Plan plan;
             plan.productId = 501;
             plan.operations = plan.entries = plan.product = true;
             // With operations, entries and product all chosen, deleting product 501 deletes both
             // entries written in the setup and its operation. Those three rows are all the
             // history receives.
             ProductDeletion(s.dm).run(plan);
         },
         {"oper D", "smena D", "smena D"}},
    };
    return paths;
}

} // namespace

// One server database serves every test. m_dm is the program connection with kWho and the
// full-access role. m_recorder collects what the program would show a clerk during a test.
class HistoryTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_dm;
    std::unique_ptr<RecordingNotifier> m_recorder;

    // A connection of the program: who works here is set before it opens,
    // the role after the login.
    std::unique_ptr<DataModule> programConnection(const QString &name, const QString &database)
    {
        // Each DataModule gets its own name, so several connections can be open side by side
        // during one test.
        auto dm = std::make_unique<DataModule>(name);
        history::setSessionIdentity(*dm, kWho);
        dm->open(tabel::connectionString(database, host()));
        return dm;
    }

    // A connection of another system: it says nothing of its own.
    std::unique_ptr<DataModule> foreignConnection(const QString &name)
    {
        // Opened with the test database's own connection string and no identity, so the host,
        // user, build and role columns stay null and show as '-'.
        auto dm = std::make_unique<DataModule>(name);
        dm->open(m_db->connectionString());
        return dm;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary directory holds the ODBC ini and the legacy SQLite file the import reads.
        QVERIFY(m_dir.isValid());
        // The import's data sources must be known before the process makes
        // its first ODBC connection, which reads the ini files once.
        const QString name = qEnvironmentVariable("TABEL_TEST_DB_PREFIX", "t_history");
        QFile ini(m_dir.filePath("odbc.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Two data sources: "Tabel" reads the SQLite file in the temporary directory, and
        // "Tabel_PgSQL" points at this test's database on host().
        ini.write(QString("[Tabel]\nDriver=SQLite3\nDatabase=%1\n\n"
                          "[Tabel_PgSQL]\nDriver=PostgreSQL Unicode\nServername=%2\nPort=5432\n"
                          "Database=%3\nUsername=sys\nPassword=vbtkmsa\n")
                      .arg(m_dir.filePath("legacy.db"), host(), name)
                      .toUtf8());
        ini.close();
        // ODBCINI makes the driver manager read this file instead of the user's own.
        qputenv("ODBCINI", m_dir.filePath("odbc.ini").toLocal8Bit());
        // Numbers as the C locale writes them, whatever the machine's.
        QLocale::setDefault(QLocale::c());
        // The database name comes from TABEL_TEST_DB_PREFIX, or "t_history" by default.
        // programConnection then sets the identity before opening.
        m_db = std::make_unique<TestDatabase>(name);
        m_dm = programConnection("history", m_db->name());
        // startRole succeeds only where the database keeps a history; databaseWithoutHistory
        // expects false from it.
        QVERIFY(history::startRole(*m_dm, Role::FullAccess));
        // The same statement told the session's server process.
        QCOMPARE(m_dm->backendPid(), m_dm->control("select pg_backend_pid() as pid").value(0, "pid").toInt());
    }
    void init()
    {
        // The shop's data is loaded again before each test, so each one starts from the same
        // workers, operations and kinds. A fresh recorder starts empty.
        loadShop(*m_dm);
        addAuxiliaryKinds(*m_dm);
        m_recorder = std::make_unique<RecordingNotifier>(m_dm.get());
        m_dm->setNotifier(m_recorder.get());
    }
    void cleanup()
    {
        // Every path must leave its transaction closed. The notifier is detached before init
        // replaces the recorder it points to.
        QVERIFY(!m_dm->inTransaction());
        m_dm->setNotifier(nullptr);
    }
    void cleanupTestCase()
    {
        // The connection is closed before its database is dropped.
        m_dm.reset();
        m_db.reset();
    }

    void everyWritePathLeavesItsRows_data()
    {
        QTest::addColumn<int>("path");
        for (int i = 0; i < writePaths().size(); ++i)
            QTest::newRow(writePaths()[i].name) << i;
    }
    void everyWritePathLeavesItsRows()
    {
        QFETCH(int, path);
        const WritePath &p = writePaths()[path];
        Shop shop(*m_dm);
        if (p.setup)
            p.setup(shop);
        // The mark is taken only after setup, so the setup's own writes never count.
        const qlonglong mark = lastId(*m_dm);
        p.write(shop);
        // A QVERIFY that fails inside a lambda returns only from that lambda, so the failure is
        // checked here before going on to compare rows.
        if (QTest::currentTestFailed())
            return;
        // No path may show the clerk anything; whatever was shown is printed if the check fails.
        QVERIFY2(m_recorder->shown.isEmpty(), qPrintable(m_recorder->shown.join("; ")));
        QStringList expected = p.rows;
        expected.sort();
        QCOMPARE(linesAfter(*m_dm, mark), expected);
        // A path that writes nothing has no writer to check.
        if (!expected.isEmpty())
            QCOMPARE(whoAfter(*m_dm, mark), QStringList{kProgram});
    }

    // The import replaces whole tables; what it writes into the sheet says so.
    void importLeavesItsRows()
    {
        {
            // The legacy tables are dropped and recreated, so a rerun starts from the same
            // content: one March 2009 sheet row of worker 2 with d1=8, one operation and one
            // operation kind.
            QSqlDatabase legacy = openLegacyDatabase();
            QSqlQuery q(legacy);
            QStringList days;
            for (int d = 1; d <= 31; ++d)
                days << QString("d%1 integer").arg(d);
            for (const QString &s : QStringList{
                     "drop table if exists H_TABEL", "drop table if exists IZDEL",
                  "drop table if exists NOMENKL", "drop table if exists OPER", "drop table if exists VID_OPER",
                  "drop table if exists WORKERS",
                  "create table H_TABEL (id integer, w_id integer, month integer, year integer, smena integer, "
                      + days.join(", ") + ")",
                  "insert into H_TABEL (id, w_id, month, year, smena, d1) values (7, 2, 3, 2009, 1, 8)",
                  "create table IZDEL (id integer, marka text, nom text, massa real)",
                  "create table NOMENKL (marka text, nom text)",
                  "create table OPER (id integer, vid integer, naimen integer, cena real, i_id integer)",
                  "insert into OPER values (40, 5, 0, 1.75, 1)", "create table VID_OPER (id integer, vid text)",
                  "insert into VID_OPER values (5, 'Резка')", "create table WORKERS (id integer, fio text, addr text)"})
                QVERIFY2(q.exec(s), qPrintable(s + ": " + q.lastError().text()));
        }
        // This entry lives only in the program's journal. The import does not copy the journal
        // onto itself, so it leaves no row for it.
        addEntry(*m_dm, {.worker = 1, .date = kDay});
        // This sheet row is what the import's replacement of h_tabel deletes; it shows up as
        // "h_tabel D d5=8 import".
        run(*m_dm, "insert into accounts_dep.h_tabel(w_id, smena, month, year, d5) values (1, 1, 3, 2026, 8)");
        // The import's own connection says what the program's says.
        DataModule target{QLatin1String(targetConnectionName)};
        for (const auto &[name, value] : m_dm->ownSessionSettings())
            target.setSessionSetting(name, value);
        target.open(QLatin1String(targetSource));
        const qlonglong mark = lastId(*m_dm);
        // The import replaces whole tables: every existing operation and kind is deleted and the
        // single legacy row of each is inserted.
        LegacyImport(*m_dm, target, openLegacyDatabase()).run();
        // The journal is the program's own here: it is not copied onto
        // itself, so it leaves no rows.
        QCOMPARE(linesAfter(*m_dm, mark),
                 (QStringList{"h_tabel D d5=8 import", "h_tabel I d1=8 import", "oper D", "oper D", "oper D",
                              "oper D", "oper I", "vid_oper D", "vid_oper D", "vid_oper D", "vid_oper D",
                              "vid_oper I"}));
        QCOMPARE(whoAfter(*m_dm, mark), QStringList{kProgram});
    }

    // Another system's write is recorded with what its session says.
    void writeFromPsql()
    {
        const int id = addEntry(*m_dm, {.worker = 1, .date = kDay, .quantity = 12});
        const qlonglong mark = lastId(*m_dm);
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", "vbtkmsa");
        psql.setProcessEnvironment(env);
        // -X skips any psqlrc. ON_ERROR_STOP makes a failing statement end with a non-zero exit
        // code, which the check below reports with psql's stderr.
        psql.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", host(), "-U", "sys", "-d", m_db->name(),
                            "-c", QString("update accounts_dep.smena set kol_vo = 15 where id = %1").arg(id)});
        QVERIFY(psql.waitForFinished(30000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        QCOMPARE(linesAfter(*m_dm, mark), QStringList{"smena U kol_vo:12>15"});
        // psql sets no role, host, OS user or build, so those show as '-'. Its application name
        // and the login sys come through, with a client address because it connects over the
        // network.
        QCOMPARE(whoAfter(*m_dm, mark), QStringList{"-|-|-|-|psql|sys|true"});
    }

    // After a lost connection the program's new session says the same.
    void reconnectedSessionSaysWhoAgain()
    {
        const int id = addEntry(*m_dm, {.worker = 1, .date = kDay});
        auto other = foreignConnection("killer");
        // Ends every session named "tabel" on this database, which is m_dm's, from another
        // connection that survives.
        run(*other, "select pg_terminate_backend(pid) from pg_stat_activity where application_name = 'tabel' "
                    "and datname = current_database()");
        try {
            // The first statement after the kill may fail. When it does, the error must be a lost
            // connection, not some other failure.
            m_dm->control("select 1");
        } catch (const DbError &e) {
            QVERIFY(e.connectionLost());
        }
        // The mark is read on the other connection, because m_dm is the one being brought back.
        const qlonglong mark = lastId(*other);
        Shop shop(*m_dm);
        shop.journalOn(id);
        QVERIFY(shop.journal.toggleAcceptance());
        // The row must carry kProgram, role included, so the new session set the identity and the
        // role again.
        QCOMPARE(whoAfter(*other, mark), QStringList{kProgram});
    }

    // A workstation's name or user that SQL or a line would not take as it
    // stands still reaches the history whole.
    void awkwardIdentity()
    {
        DataModule dm("awkward");
        // A host with a quote, a backslash and a trailing newline, and a user with a quote. The
        // stored host drops the newline but keeps the rest as it was.
        history::setSessionIdentity(dm, {"O'BRIEN\\PC\n", "d'Artagnan", "1.2"});
        dm.open(m_db->connectionString());
        const qlonglong mark = lastId(*m_dm);
        addEntry(dm, {.worker = 1, .date = kDay});
        const RowSet r = m_dm->control(
            QString("select client_host, os_user from accounts_dep.history where id > %1").arg(mark));
        QCOMPARE(r.value(0, "client_host").toString(), QString("O'BRIEN\\PC"));
        QCOMPARE(r.value(0, "os_user").toString(), QString("d'Artagnan"));
    }

    // Whatever a session has set, a write goes through as it would without
    // the history, returns what it would, and is recorded.
    void oddSessionsStillWrite_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("recorded");
        // recorded is role|host|application. With nothing set, all three are null.
        QTest::newRow("nothing set") << QStringList{} << "-|-|-";
        QTest::newRow("search path elsewhere")
            << QStringList{"set search_path to nowhere"} << "-|-|-";
        // If the trigger called to_jsonb or left unqualified, it would reach these functions first
        // and fail with a division by zero. The write must still succeed.
        QTest::newRow("functions of the same names first")
            << QStringList{"create schema if not exists trap",
                           "create or replace function trap.to_jsonb(anyelement) returns jsonb language sql as "
                           "'select 1/0'",
                           "create or replace function trap.left(text, integer) returns text language sql as "
                           "'select 1/0'",
                           "set search_path to trap, pg_catalog"}
            << "-|-|-";
        // The stored values are cut: application_name is truncated by the server to 63 characters,
        // the role is kept to 64 and the host to 255, as the expected line spells out.
        QTest::newRow("very long names")
            << QStringList{"select set_config('application_name', repeat('a', 5000), false)",
                           "select set_config('tabel.role', repeat('r', 100000), false)",
                           "select set_config('tabel.host', repeat('h', 100000), false)"}
            << QString("%1|%2|%3").arg(QString(64, 'r'), QString(255, 'h'), QString(63, 'a'));
        // An empty setting is recorded as null, shown '-'.
        QTest::newRow("empty settings") << QStringList{"set tabel.role to ''", "set tabel.host to ''",
                                                       "set application_name to ''"}
                                        << "-|-|-";
        // Date style, time zone, float digits and string escapes must not change what the trigger
        // writes; the values still read "10>11".
        QTest::newRow("odd formats")
            << QStringList{"set DateStyle to 'SQL, MDY'", "set TimeZone to 'Pacific/Chatham'",
                           "set extra_float_digits to -15", "set IntervalStyle to 'sql_standard'",
                           "set standard_conforming_strings to off", "set bytea_output to 'escape'"}
            << "-|-|-";
    }
    void oddSessionsStillWrite()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, recorded);
        // Two entries, so the no-op update below touches two rows. The first one's quantity goes
        // from 10 to 11.
        const int id = addEntry(*m_dm, {.worker = 1, .date = kDay});
        addEntry(*m_dm, {.worker = 2, .date = kDay});
        auto other = foreignConnection("odd");
        for (const QString &s : settings)
            run(*other, s);
        const qlonglong mark = lastId(*m_dm);
        const RowSet changed = other->select(
            "odd", QString("update accounts_dep.smena set kol_vo = kol_vo + 1 where id = %1 returning id, kol_vo").arg(id));
        QCOMPARE(changed.size(), 1);
        // The trigger must not alter what RETURNING gives back.
        QCOMPARE(changed.value(0, "kol_vo").toInt(), 11);
        // Rows written with their own values are counted, and recorded as
        // no change.
        QCOMPARE(other->execute("odd", "update accounts_dep.smena set ok = ok"), 2);
        // The delete must report its one row as usual.
        QCOMPARE(other->execute("odd", QString("delete from accounts_dep.smena where id = %1").arg(id)), 1);
        // Only the real change and the delete are recorded. The ok = ok update counted 2 rows but
        // left no history.
        QCOMPARE(linesAfter(*m_dm, mark), (QStringList{"smena D", "smena U kol_vo:10>11"}));
        const RowSet who = m_dm->control(
            QString("select distinct coalesce(program_role, '-') || '|' || coalesce(client_host, '-') || '|' || "
                    "coalesce(application, '-') as who from accounts_dep.history where id > %1").arg(mark));
        QCOMPARE(who.size(), 1);
        QCOMPARE(who.value(0, "who").toString(), recorded);
        // The trap schema is dropped so the next row's session and later tests meet the usual
        // functions.
        run(*other, "drop schema if exists trap cascade");
    }

    // A login of the plant's that may write the journal but not the history.
    void writerWithoutRightsOnTheHistory()
    {
        // A role left over from an earlier run is dropped first.
        maintenance("drop role if exists history_clerk");
        maintenance("create role history_clerk login password 'x'");
        // Runs however the test ends. It drops what the role owns and then the role itself, and
        // ignores any error, so cleanup never fails the test.
        const auto dropRole = qScopeGuard([this] {
            try {
                run(*m_dm, "drop owned by history_clerk");
                maintenance("drop role history_clerk");
            } catch (...) {
            }
        });
        run(*m_dm, "grant usage on schema accounts_dep to history_clerk");
        // The role gets rights on smena only, none on the history table.
        run(*m_dm, "grant select, insert, update, delete on accounts_dep.smena to history_clerk");
        run(*m_dm, "grant usage on all sequences in schema accounts_dep to history_clerk");
        DataModule clerk("clerk");
        // The same connection string with the login swapped, so only the user differs from the
        // program's connection.
        clerk.open(tabel::connectionString(m_db->name(), host()).replace("UID=sys;PWD=vbtkmsa", "UID=history_clerk;PWD=x"));
        const qlonglong mark = lastId(*m_dm);
        QCOMPARE(clerk.execute("clerk", QString("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, "
                                                "time) values (1, 501, 11, %1, 1, 8)")
                                            .arg(sql::date(kDay))),
                 1);
        // The clerk's insert went through and is recorded, yet the clerk cannot read the history.
        QVERIFY_THROWS_EXCEPTION(DbError, clerk.control("select count(*) from accounts_dep.history"));
        QCOMPARE(linesAfter(*m_dm, mark), QStringList{"smena I"});
        // The recorded database user is the login that wrote, not the history's owner.
        QCOMPARE(m_dm->control(QString("select db_user from accounts_dep.history where id > %1").arg(mark))
                     .value(0, "db_user")
                     .toString(),
                 QString("history_clerk"));
    }

    // A value another system may store that has no JSON number.
    void notANumberIsKept()
    {
        const qlonglong mark = lastId(*m_dm);
        run(*m_dm, "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, cnt, price) values "
                   "(10, 7777, 1, '2026-03-05', 8, 'NaN')");
        // JSON has no number for NaN. The price is kept, and ->> reads it back as the text "NaN".
        QCOMPARE(m_dm->control(QString("select changes->>'price' as p from accounts_dep.history where id > %1")
                                   .arg(mark))
                     .value(0, "p")
                     .toString(),
                 QString("NaN"));
    }

    // What a clerk reads, character for character.
    void texts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("rowKey");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("change");
        // The key of an entry row: worker, date, shift, product, operation and colour. texts()
        // turns it into the record text through the names below.
        const QString entryKey = R"({"w_id": 1, "data": "2026-03-05", "smena": 2, "i_id": 501, "o_id": 11, "color": 0})";
        QTest::newRow("quantity")
            << "smena" << "U" << R"({"kol_vo": [100, 120]})" << entryKey << ""
            << "Иванов Иван Иванович, 05.03.2026, смена 2, КР-100; Резка; Готовая продукция"
            << "Кол-во: 100 → 120";
        QTest::newRow("acceptance and the worker")
            << "smena" << "U" << R"({"ok": ["no", "ok"], "w_id": [2, 1]})" << entryKey << ""
            << "Иванов Иван Иванович, 05.03.2026, смена 2, КР-100; Резка; Готовая продукция"
            << "Рабочий: Петров Пётр Петрович → Иванов Иван Иванович; OK: no → ok";
        // Worker 77 and operation 99 are absent from the names, so they come out as "№77" and
        // "операция №99". Shift 4 reads as overtime in both texts.
        QTest::newRow("moved, in overtime, a worker nobody knows")
            << "smena" << "U" << R"({"data": ["2026-03-05", "2026-03-06"], "smena": [1, 4]})"
            << R"({"w_id": 77, "data": "2026-03-06", "smena": 4, "i_id": 501, "o_id": 99, "color": 1})" << ""
            << "№77, 06.03.2026, переработка, операция №99, грунт" << "Дата: 05.03.2026 → 06.03.2026; Смена: 1 → Переработка";
        // With an empty row key, the record is still named from the inserted values themselves.
        // The change lists the values, not the id.
        QTest::newRow("added")
            << "smena" << "I"
            << R"({"id": 5, "w_id": 1, "data": "2026-03-05", "smena": 1, "i_id": 501, "o_id": 12, "color": 9003,
                  "kol_vo": 12, "brak": 0, "time": 8, "cena": 3.6, "ok": "no", "prize": 0, "id_doc": 0,
                  "vvod": "2026-03-05T00:00:00"})"
            << "" << ""
            << "Иванов Иван Иванович, 05.03.2026, смена 1, КН-230; Покраска; Заготовки, цвет 9003"
            << "Запись добавлена (Кол-во: 12; Брак: 0; Часы: 8; Цена: 3.6; OK: no; Заведен: 05.03.2026)";
        QTest::newRow("deleted")
            << "smena" << "D" << R"({"id": 5, "w_id": 2, "data": "2026-03-05", "smena": 3, "kol_vo": 7, "id_doc": 42})"
            << "" << "" << "Петров Пётр Петрович, 05.03.2026, смена 3"
            << "Запись удалена (Кол-во: 7; Документ: 42)";
        QTest::newRow("sheet cell, posted")
            << "h_tabel" << "U" << R"({"d5": [8, 11]})"
            << R"({"w_id": 1, "month": 3, "year": 2026, "smena": 2, "i_type": 0, "i_night": 0})" << "posting"
            << "Иванов Иван Иванович, март 2026, смена 2" << "День 5: 8 → 11 (проводка)";
        // The keys sort as "d12" before "d2", yet the text puts day 2 first, so days are ordered
        // by number. A null shows as "—".
        QTest::newRow("sheet cells, rebuilt")
            << "h_tabel" << "U" << R"({"d12": [null, 4], "d2": [9, null]})"
            << R"({"w_id": 1, "month": 12, "year": 2025, "smena": 1, "i_type": 7778, "i_night": 1})" << "rebuild"
            << "Иванов Иван Иванович, декабрь 2025, ср. сдельная, ночные"
            << "День 2: 9 → —; День 12: — → 4 (перестроение)";
        // A sheet row without a cause is marked "(другое)".
        QTest::newRow("sheet row, written by someone else")
            << "h_tabel" << "I" << R"({"id": 3, "w_id": 2, "month": 3, "year": 2026, "smena": 1, "i_type": 0, "d5": 8})"
            << "" << "" << "Петров Пётр Петрович, март 2026, смена 1" << "Запись добавлена (День 5: 8) (другое)";
        QTest::newRow("auxiliary work")
            << "fatigue" << "U" << R"({"cnt": [8, 6], "i_holiday": [0, 1]})"
            << R"({"id_p": 1, "d_date": "2026-03-05", "id_o": 7777, "id_nom": 10, "i_night": 1})" << ""
            << "Иванов Иван Иванович, 05.03.2026, Хоз. работы, Кронштейны, ночные" << "Кол-во: 8 → 6; Выходной: нет → да";
        QTest::newRow("operation")
            << "oper" << "U" << R"({"naimen": [0, 1]})" << R"({"vid": 1, "naimen": 1, "i_id": 501})" << ""
            << "КР-100; Резка; Заготовки" << "Вид: Готовая продукция → Заготовки";
        QTest::newRow("norm") << "norm" << "U" << R"({"price": [12.5, 11]})" << R"({"o_id": 11})" << ""
                              << "КР-100; Резка; Готовая продукция" << "Цена: 12.5 → 11";
        QTest::newRow("kind renamed") << "vid_oper" << "U" << R"({"vid": ["Гибка", "Гибка листа"]})"
                                      << R"({"vid": "Гибка листа"})" << "" << "Гибка листа"
                                      << "Операция: Гибка → Гибка листа";
        // A column the program does not know keeps its raw name, tab_no. An empty string and a
        // null both show as "—".
        QTest::newRow("worker with a column another system added")
            << "person" << "U" << R"({"s_staffpos_hl": ["", "Маляр"], "tab_no": [null, "0042"]})"
            << R"({"id": 2, "fio": "Петров Пётр Петрович"})" << "" << "Петров Пётр Петрович"
            << "Должность: — → Маляр; tab_no: — → 0042";
        // A truncation has no changes and no key, so its record text is empty.
        QTest::newRow("table emptied") << "smena" << "T" << "" << "" << "" << "" << "Таблица очищена";
    }
    void texts()
    {
        QFETCH(QString, table);
        QFETCH(QString, action);
        QFETCH(QString, changes);
        QFETCH(QString, rowKey);
        QFETCH(QString, cause);
        QFETCH(QString, record);
        QFETCH(QString, change);
        // The names the texts look up, by kind and id, matching the shop's fixtures.
        history::Names names;
        names.add(history::NameKind::Worker, 1, "Иванов Иван Иванович");
        names.add(history::NameKind::Worker, 2, "Петров Пётр Петрович");
        names.add(history::NameKind::Operation, 11, "КР-100; Резка; Готовая продукция");
        names.add(history::NameKind::Operation, 12, "КН-230; Покраска; Заготовки");
        names.add(history::NameKind::Product, 501, "КР-100");
        names.add(history::NameKind::OperationKind, 1, "Резка");
        names.add(history::NameKind::OperationKind, 7777, "Хоз. работы");
        names.add(history::NameKind::Item, 10, "Кронштейны");
        history::Change c;
        c.table = table;
        // The action is a single letter: I, U, D or T.
        c.action = action.at(0);
        c.changes = QJsonDocument::fromJson(changes.toUtf8()).object();
        c.rowKey = QJsonDocument::fromJson(rowKey.toUtf8()).object();
        c.cause = cause;
        QCOMPARE(history::recordText(c, names), record);
        QCOMPARE(history::changeText(c, names), change);
    }

    void whoTexts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("osUser");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("seen");
        // The program's row shows host and address, the OS user and the role's title.
        QTest::newRow("the program") << "MASTER-1" << "10.20.1.11" << "kuznetsova" << "acceptance" << "tabel"
                                     << "MASTER-1 (10.20.1.11)|kuznetsova|Приёмка";
        // With no host only the address shows, the user falls back to the login, and the
        // application is named.
        QTest::newRow("psql over the network") << "" << "10.20.1.40" << "" << "" << "psql"
                                               << "10.20.1.40|БД: sys|другая программа: psql";
        // Without an address the write is taken as made on the server itself.
        QTest::newRow("on the server itself") << "" << "" << "" << "" << "" << "на сервере|БД: sys|—";
    }
    void whoTexts()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        QFETCH(QString, osUser);
        QFETCH(QString, role);
        QFETCH(QString, application);
        QFETCH(QString, seen);
        history::Change c;
        c.host = host;
        c.address = address;
        c.osUser = osUser;
        c.role = role;
        c.application = application;
        c.dbUser = "sys";
        QCOMPARE(history::workstationText(c) + '|' + history::userText(c) + '|' + history::roleText(c), seen);
    }

    // The reading of a record: its every change with the names it needs,
    // and a deleted entry's too.
    void recordReading()
    {
        Shop shop(*m_dm);
        const int id = shop.posted({.worker = 1, .date = kDay, .quantity = 12});
        shop.journalOn(id);
        // Post, accept, then delete: three history rows for the one entry.
        QVERIFY(shop.journal.toggleAcceptance());
        shop.journalOn(id);
        QVERIFY(shop.journal.deleteCurrent());
        // The reading lists a record's changes newest first, so the delete comes first.
        const history::Page page = history::Reader(*m_dm).record("smena", id);
        QCOMPARE(page.changes.size(), 3);
        QStringList seen;
        for (const history::Change &c : page.changes)
            seen << history::changeText(c, page.names).section(' ', 0, 1);
        QCOMPARE(seen, (QStringList{"Запись удалена", "OK: no", "Запись добавлена"}));
        // The deleted entry is still named by worker, date, shift and operation.
        const history::Line newest = history::lineOf(page.changes.first(), page.names);
        QCOMPARE(newest.record, QString("Иванов Иван Иванович, 05.03.2026, смена 1, КР-100; Резка; Готовая продукция"));
        // The workstation is the host followed by the address in parentheses.
        QCOMPARE(newest.workstation.left(9), QString("TEST-PC ("));
        QCOMPARE(newest.user, QString("clerk"));
        QCOMPARE(newest.role, QString("Полный доступ"));
    }

    // The period's reading: its filters, the cut and the count, and what
    // the filters offer.
    void periodReading_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("workerFilter");
        QTest::addColumn<bool>("otherWorkstation");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("total");
        // Written in the period: three entries (two of worker 1), their
        // three sheet cells, and a worker from psql.
        QTest::newRow("everything") << "" << 0 << false << 100 << 7 << 7;
        QTest::newRow("cut to the newest") << "" << 0 << false << 2 << 2 << 7;
        QTest::newRow("one table") << "smena" << 0 << false << 100 << 3 << 3;
        QTest::newRow("one worker") << "" << 1 << false << 100 << 4 << 4;
        QTest::newRow("one worker, one table") << "h_tabel" << 1 << false << 100 << 2 << 2;
        QTest::newRow("the other workstation") << "" << 0 << true << 100 << 1 << 1;
    }
    void periodReading()
    {
        QFETCH(QString, table);
        QFETCH(int, workerFilter);
        QFETCH(bool, otherWorkstation);
        QFETCH(int, limit);
        QFETCH(int, listed);
        QFETCH(int, total);
        // Emptying the history first makes the counts exact.
        run(*m_dm, "delete from accounts_dep.history");
        Shop shop(*m_dm);
        shop.posted({.worker = 1, .date = kDay, .hours = 8});
        shop.posted({.worker = 1, .date = kDay.addDays(1), .hours = 8});
        shop.posted({.worker = 2, .date = kDay, .hours = 8});
        auto other = foreignConnection("other");
        run(*other, "set application_name to 'psql'");
        run(*other, "insert into accounts_dep.person(fio) values ('Новиков Н.')");
        history::Filter f;
        // The filter is on the day a row was written, not the entry's date, so today is used
        // rather than kDay.
        f.from = f.to = QDate::currentDate();
        f.table = table;
        if (workerFilter)
            f.worker = workerFilter;
        const history::Page all = history::Reader(*m_dm).period(f, 100);
        // Two workstations: the program's and the psql connection's.
        QCOMPARE(all.workstations.size(), 2);
        if (otherWorkstation) {
            for (const history::Choice &c : all.workstations)
                if (!c.text.startsWith("TEST-PC"))
                    f.workstation = c.key;
            // The foreign row has no OS user, so its user choice is the login, keyed "d:sys".
            f.user = "d:sys";
        }
        const history::Page page = history::Reader(*m_dm).period(f, limit);
        QCOMPARE(page.changes.size(), listed);
        // total counts every match even when limit cuts the list, e.g. 2 listed of 7.
        QCOMPARE(page.total, total);
        for (int i = 1; i < page.changes.size(); ++i)
            QVERIFY(page.changes[i - 1].at >= page.changes[i].at);
        // The filters offer every worker and user of the period, whatever
        // is chosen.
        QStringList workers;
        for (const history::Choice &c : page.workers)
            workers << c.text;
        QVERIFY2(workers.contains("Иванов Иван Иванович") && workers.contains("Петров Пётр Петрович"),
                 qPrintable(workers.join(", ")));
        QStringList users;
        for (const history::Choice &c : page.users)
            users << c.text;
        // The users offered are the program's OS user and the foreign connection's login.
        QCOMPARE(users, (QStringList{"clerk", "БД: sys"}));
        // A day before has none of it.
        f.from = f.to = QDate::currentDate().addDays(-1);
        // Nothing was written the day before, so a period of yesterday finds no rows.
        QCOMPARE(history::Reader(*m_dm).period(f, limit).total, 0);
    }

    // On a database that keeps no history the program works as before:
    // the marks it sends do no harm, and the login says there is none.
    void databaseWithoutHistory()
    {
        // A second database, dropped when this test ends.
        TestDatabase bare(m_db->name() + "_bare");
        {
            auto admin = bare.connect("bare-admin");
            // Dropping the trigger function with cascade removes the triggers that call it, before
            // the table is dropped.
            run(*admin, "drop function accounts_dep.history_record() cascade");
            run(*admin, "drop table accounts_dep.history");
        }
        auto dm = programConnection("bare", bare.name());
        // startRole reports that the database has no history, but the connection stays usable.
        QVERIFY(!history::startRole(*dm, Role::DataEntry));
        loadShop(*dm);
        Shop shop(*dm);
        ShiftEntry e(shop.journal);
        e.beginNew(kDay);
        e.takeWorker(shopWorker(1));
        e.takeOperation(shopOperation(11));
        QVERIFY(e.save(entryFields(11, 12, 8), kDay));
        MonthRebuild(*dm).run(3, 2026);
        // The entry was saved and the rebuild ran, leaving worker 1's shift-1 day 5 at 8 hours.
        QCOMPARE(sheetCell(*dm, "w_id=1 and smena=1", 5).toInt(), 8);
        // Only reading the history fails, with a DbError the windows can catch.
        QVERIFY_THROWS_EXCEPTION(DbError, history::Reader(*dm).record("smena", 1));
    }
};

QTEST_GUILESS_MAIN(HistoryTest)
#include "test_history.moc"
