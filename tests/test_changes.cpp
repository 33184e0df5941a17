// Changes other sessions commit, as the program hears them: the server's
// notifications for each kind of statement, the listening connection that
// passes them on (not the program's own), and that connection going away
// and coming back without anybody being told.
#include "app/connection.h"
#include "data/changelistener.h"
#include "data/changes.h"
#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/serverlogin.h"
#include "data/transaction.h"
#include "fixtures.h"
#include "testdb.h"

#include <QProcess>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

// Registers ServerLogin with Qt's meta-type system so that it can be a column type for
// QTest::addColumn and be read back with QFETCH in serverLoginOfConnectionString.
Q_DECLARE_METATYPE(tabel::ServerLogin)

namespace {

// A change written back as the server's payload, to compare with it.
QString payloadOf(const Change &c)
{
    // A change that stands for everything, such as the one emitted after the listener loses its
    // session, is written as a single "*". cutListenerListensAgain waits for exactly this string.
    if (c.everything)
        return QStringLiteral("*");
    // The table comes first. A date, with its shift when the shift is above zero, takes precedence
    // over a month. When there is neither, the table name stands alone, as for a whole table.
    QString out = c.table;
    if (c.date.isValid()) {
        // Dates are written in ISO order with a leading blank. For example, 5 March 2026 with
        // shift 2 gives " 2026-03-05 2", and shift 0 gives only " 2026-03-05".
        out += c.date.toString(QStringLiteral(" yyyy-MM-dd"));
        if (c.shift > 0)
            out += QStringLiteral(" %1").arg(c.shift);
    } else if (c.month > 0) {
        // The month is padded to two digits by the field width 2 and the fill '0'. For example,
        // year 2026 and month 3 give " 2026-03", matching the server's "accounts_dep.h_tabel
        // 2026-03".
        out += QStringLiteral(" %1-%2").arg(c.year).arg(c.month, 2, 10, QLatin1Char('0'));
    }
    // The result has the same shape as the payloads in payloadsRead_data. The tests can therefore
    // compare what was heard with plain strings.
    return out;
}

// The marker has the schema.table shape, so the program reads it as a change of a whole table. It
// comes back through payloadOf unchanged, and heardUntilMarker looks for it in m_heard under this
// same text.
const QString kMarker = QStringLiteral("test.marker");

} // namespace

// The changes are heard from a live server. Each test therefore drains what is left over, with a
// marker in init, before it sends its own statements.
class ChangesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // The program's module with its listener, and another workstation's.
    std::unique_ptr<DataModule> m_own;
    // m_other is a second session, standing in for another workstation. Its commits must be passed
    // on, while those of m_own must not.
    std::unique_ptr<DataModule> m_other;
    // The listener is built on m_own, which is how it knows which session is the program's own. It
    // keeps a listening session of its own, whose server process backendPid reports.
    std::unique_ptr<ChangeListener> m_listener;
    // Each Change emitted by m_own's ChangeFeed is appended here as its payload, in arrival order.
    // Only heardUntilMarker and the tests that clear it empty the list.
    QStringList m_heard;

    // Everything heard up to a marker sent after the statements before it:
    // notifications arrive in the order of their commits, so what has not
    // arrived by then never will.
    QStringList heardUntilMarker()
    {
        // The marker goes out through the same channel as the server's notifications, from a
        // session that has already committed the earlier statements. Because notifications are
        // delivered in commit order, it arrives after all of them.
        m_other->execute("marker", QStringLiteral("select pg_notify('tabel_changes', '%1')").arg(kMarker));
        // QTRY_VERIFY_WITH_TIMEOUT returns void from the enclosing function when it fails. It is
        // wrapped in a lambda so that heardUntilMarker can still return a list. The macro spins
        // the event loop for up to 5 seconds so that the listener can deliver.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_heard.contains(kMarker), 5000); }();
        // The list is copied before the marker is dropped. m_heard is then emptied, so the next
        // round starts with nothing left from this one.
        QStringList out = m_heard;
        out.removeAll(kMarker);
        m_heard.clear();
        // Sorting makes the comparisons independent of the order in which one commit's
        // notifications arrive. For example, "...2025-12" sorts before "...2026-03".
        out.sort();
        return out;
    }

    void cutListener()
    {
        // Ends the listener's server process from the server side, as a dropped network connection
        // would. The listener is not told beforehand and has to notice the loss itself.
        maintenance(QStringLiteral("select pg_terminate_backend(%1)").arg(m_listener->backendPid()));
    }

private Q_SLOTS:
    // The listener and the two sessions are made once and shared by every test. The shop data is
    // loaded before listening starts, so its writes are never heard.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_own = m_db->connect("own");
        m_other = m_db->connect("other");
        loadShop(*m_own);
        m_listener = std::make_unique<ChangeListener>(*m_own);
        // Short waits between reconnection attempts keep cutListenerListensAgain and
        // serverAwayThenBack within their timeouts.
        m_listener->setRetryDelays(50, 400);
        // The feed is connected before start(), so that nothing heard right after the listener
        // begins listening can be missed.
        connect(&m_own->changes(), &ChangeFeed::changed, this,
                [this](const Change &c) { m_heard << payloadOf(c); });
        m_listener->start();
        // The tests need the listener up before any statement is sent, so this waits until it
        // reports listening.
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->isListening(), 5000);
    }
    void init()
    {
        // serverAwayThenBack turns connections off. Each test therefore first lets them in again,
        // in case an earlier test stopped before doing so, and then waits for the listener.
        maintenance(QStringLiteral("alter database %1 allow_connections true").arg(m_db->name()));
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->isListening(), 5000);
        // The result is discarded: the round only drains whatever the previous test left unheard.
        heardUntilMarker();
    }
    void cleanupTestCase()
    {
        // Connections are allowed again here too, before anything is torn down, in case the last
        // test left them off.
        maintenance(QStringLiteral("alter database %1 allow_connections true").arg(m_db->name()));
        // The listener goes first because it was built on *m_own. The modules then go before the
        // test database that made them.
        m_listener.reset();
        m_other.reset();
        m_own.reset();
        m_db.reset();
    }

    void payloadsRead_data()
    {
        QTest::addColumn<QString>("payload");
        // A parse that gives no change is written as an empty string, so the same comparison
        // covers both outcomes.
        QTest::addColumn<QString>("read"); // payloadOf the change, "" for none
        QTest::newRow("entries of a date and shift") << "accounts_dep.smena 2026-03-05 2"
                                                     << "accounts_dep.smena 2026-03-05 2";
        QTest::newRow("auxiliary works of a date") << "accounts_dep.fatigue 2026-12-31"
                                                   << "accounts_dep.fatigue 2026-12-31";
        QTest::newRow("a month of the sheet") << "accounts_dep.h_tabel 2026-03" << "accounts_dep.h_tabel 2026-03";
        QTest::newRow("a whole table") << "cmn_contractor.person" << "cmn_contractor.person";
        // A date or month that the calendar does not have, a table without its schema, foreign
        // text and an empty payload all give no change at all.
        QTest::newRow("no such date") << "accounts_dep.smena 2026-02-30 1" << "";
        QTest::newRow("no such month") << "accounts_dep.h_tabel 2026-13" << "";
        QTest::newRow("no schema") << "smena" << "";
        QTest::newRow("another program's words") << "refresh everything" << "";
        QTest::newRow("empty") << "" << "";
    }
    void payloadsRead()
    {
        QFETCH(QString, payload);
        QFETCH(QString, read);
        const std::optional<Change> c = parseChange(payload);
        // An empty optional becomes an empty QString here, which matches the "" that the data rows
        // give for no change.
        QCOMPARE(c ? payloadOf(*c) : QString(), read);
    }

    // Which changes reach a list of a date or a month.
    void whatAChangeTouches()
    {
        const QString smena = tables::smena, sheet = tables::hTabel;
        // This change is for one date and one shift. touchesDate needs both the table and the
        // exact date to match.
        const Change entry = *parseChange("accounts_dep.smena 2026-03-31 3");
        QVERIFY(entry.touchesDate(smena, QDate(2026, 3, 31)));
        QVERIFY(!entry.touchesDate(smena, QDate(2026, 3, 30)));
        QVERIFY(!entry.touchesDate(tables::fatigue, QDate(2026, 3, 31)));
        // touchesMonth takes the month before the year, so (smena, 3, 2026) asks about March 2026,
        // the month of 2026-03-31.
        QVERIFY(entry.touchesMonth(smena, 3, 2026));
        QVERIFY(!entry.touchesMonth(smena, 3, 2025));
        QVERIFY(!entry.touchesMonth(smena, 4, 2026));
        const Change month = *parseChange("accounts_dep.h_tabel 2026-03");
        // A change that names only a month touches that month of that table and no other.
        QVERIFY(month.touchesMonth(sheet, 3, 2026));
        QVERIFY(!month.touchesMonth(sheet, 2, 2026));
        // A table named alone, and anything after a loss, touch every date.
        QVERIFY(parseChange(smena)->touchesDate(smena, QDate(2020, 1, 1)));
        QVERIFY(parseChange(sheet)->touchesMonth(sheet, 1, 2020));
        QVERIFY(Change::all().touchesDate(smena, QDate(2020, 1, 1)));
        // Change::all touches every list, whatever tables the list reads.
        QVERIFY(Change::all().touchesAny({tables::workers}));
        // A whole-table change touches only the lists that include that table.
        QVERIFY(!parseChange(tables::oper)->touchesAny({tables::workers, tables::norm}));
    }

    void serverLoginOfConnectionString_data()
    {
        QTest::addColumn<QString>("string");
        QTest::addColumn<ServerLogin>("login");
        // The program's own connection string gives port 5432 and ssl mode "allow" as well as its
        // host and database.
        QTest::newRow("the program's own") << connectionString("tabel", "10.0.0.5")
                                           << ServerLogin{"10.0.0.5", 5432, "tabel", "sys", "vbtkmsa", "allow"};
        // Keys are matched in any case, the long names Servername and Username are accepted, and
        // blanks around keys and values are dropped. The driver key is not part of a ServerLogin,
        // and no ssl mode leaves sslMode empty.
        QTest::newRow("keys in any case, long names, blanks")
            << " driver={PostgreSQL UNICODE} ; Servername = db.plant ; port=5433;Database=factorydb;"
               "Username=clerk;Password=secret"
            << ServerLogin{"db.plant", 5433, "factorydb", "clerk", "secret", ""};
        // Inside braces, ';' does not end the value and '}}' stands for one '}'. For example,
        // "{a;b}}c}" gives "a;b}c", and the PORT after it is still read.
        QTest::newRow("braced password with ; and }")
            << "SERVER=h;DATABASE=d;UID=u;PWD={a;b}}c};PORT=5432"
            << ServerLogin{"h", 5432, "d", "u", "a;b}c", ""};
        // A PORT that is not a number leaves 5432. Keys that are absent leave their fields empty.
        QTest::newRow("a port that is no port keeps the default")
            << "SERVER=h;PORT=abc;DATABASE=d" << ServerLogin{"h", 5432, "d", "", "", ""};
    }
    void serverLoginOfConnectionString()
    {
        QFETCH(QString, string);
        QFETCH(ServerLogin, login);
        const ServerLogin got = serverLoginOf(string);
        // Each field is compared on its own so that a failure names the field that differs.
        QCOMPARE(got.host, login.host);
        QCOMPARE(got.port, login.port);
        QCOMPARE(got.database, login.database);
        QCOMPARE(got.user, login.user);
        QCOMPARE(got.password, login.password);
        QCOMPARE(got.sslMode, login.sslMode);
    }

    // What each kind of statement of another session makes the server say:
    // one notification per date and shift (date, month) touched, not per
    // row, and nothing for a statement that changed nothing.
    void notificationsOfStatements_data()
    {
        QTest::addColumn<QString>("setup");
        // Several statements are one transaction, committed or not.
        QTest::addColumn<QStringList>("statements");
        // When commit is false, the transaction is left without committing and so rolls back.
        QTest::addColumn<bool>("commit");
        QTest::addColumn<QStringList>("heard");
        // These are three rows on 2026-03-05: 901 and 902 in shift 1, and 903 in shift 2. They
        // serve as the setup of most rows below.
        const QString entries = "insert into accounts_dep.smena(id, w_id, i_id, o_id, data, smena, time, kol_vo, "
                                "brak, cena, ok) values (901, 1, 501, 11, '2026-03-05', 1, 8, 1, 0, 10, 'no'), "
                                "(902, 2, 501, 11, '2026-03-05', 1, 8, 1, 0, 10, 'no'), "
                                "(903, 1, 501, 11, '2026-03-05', 2, 8, 1, 0, 10, 'no')";
        // Three rows in two shifts give two notifications, one per date and shift.
        QTest::newRow("entries added") << "" << QStringList{entries} << true
                                       << QStringList{"accounts_dep.smena 2026-03-05 1", "accounts_dep.smena 2026-03-05 2"};
        // Moving 903 from 5 to 6 March in shift 2 tells both the day it left and the day it
        // reached.
        QTest::newRow("an entry moved to another day")
            << entries << QStringList{"update accounts_dep.smena set data='2026-03-06' where id=903"} << true
            << QStringList{"accounts_dep.smena 2026-03-05 2", "accounts_dep.smena 2026-03-06 2"};
        QTest::newRow("an acceptance") << entries << QStringList{"update accounts_dep.smena set ok='ok' where id=902"}
                                       << true << QStringList{"accounts_dep.smena 2026-03-05 1"};
        // The statement commits but changes no row, so nothing is said.
        QTest::newRow("nothing matched") << entries << QStringList{"update accounts_dep.smena set ok='ok' where id=-1"}
                                         << true << QStringList{};
        // All three statements touch shift 1 of 5 March, so the transaction gives one
        // notification. The server delivers an identical payload only once per transaction.
        QTest::newRow("one transaction, several statements")
            << entries
            << QStringList{"update accounts_dep.smena set ok='ok' where id=901",
                           "update accounts_dep.smena set ok='no' where id=901",
                           "delete from accounts_dep.smena where id=902"}
            << true << QStringList{"accounts_dep.smena 2026-03-05 1"};
        // Both statements change rows, yet a rollback delivers nothing.
        QTest::newRow("a transaction rolled back")
            << entries << QStringList{"delete from accounts_dep.smena", "update accounts_dep.oper set cena_new=1"}
            << false << QStringList{};
        // A year of dates inserted by one statement is announced as the whole table rather than as
        // 366 single dates.
        QTest::newRow("years of entries at once")
            << "" << QStringList{"insert into accounts_dep.smena(w_id, data, smena) select 1, d, 1 "
                                 "from generate_series(date '2020-01-01', date '2020-12-31', interval '1 day') d"}
            << true << QStringList{"accounts_dep.smena"};
        // Three rows fall in two months, and the two rows of March 2026 share one notification.
        QTest::newRow("the sheet of a month")
            << "" << QStringList{"insert into accounts_dep.h_tabel(w_id, smena, month, year, d1) values "
                                 "(1, 1, 3, 2026, 8), (2, 1, 3, 2026, 8), (1, 1, 12, 2025, 4)"}
            << true << QStringList{"accounts_dep.h_tabel 2025-12", "accounts_dep.h_tabel 2026-03"};
        // The fatigue table's payloads carry a date but no shift, as for the smena table without
        // its shift.
        QTest::newRow("auxiliary works moved")
            << "insert into accounts_dep.fatigue(id, id_p, id_o, d_date, cnt) values (5, 1, 7777, '2026-03-05', 8)"
            << QStringList{"update accounts_dep.fatigue set d_date='2026-03-09' where id=5"} << true
            << QStringList{"accounts_dep.fatigue 2026-03-05", "accounts_dep.fatigue 2026-03-09"};
        // A table without dates, whether updated, emptied or in another schema, is always named
        // whole.
        QTest::newRow("a reference table") << "" << QStringList{"update accounts_dep.oper set cena_new=1"} << true
                                           << QStringList{"accounts_dep.oper"};
        QTest::newRow("a table emptied") << "" << QStringList{"truncate accounts_dep.norm"} << true
                                         << QStringList{"accounts_dep.norm"};
        QTest::newRow("the plant's people")
            << "" << QStringList{"update cmn_contractor.person set s_caption='Иванов И.' where id=1"} << true
            << QStringList{"cmn_contractor.person"};
    }
    void notificationsOfStatements()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, statements);
        QFETCH(bool, commit);
        QFETCH(QStringList, heard);
        // Each row starts from empty journal, sheet and auxiliary tables, and then runs its setup.
        // All of this is committed outside the transaction under test.
        m_other->execute("t", "delete from accounts_dep.smena");
        m_other->execute("t", "delete from accounts_dep.h_tabel");
        m_other->execute("t", "delete from accounts_dep.fatigue");
        if (!setup.isEmpty())
            m_other->execute("t", setup);
        // Drains the notifications of the clearing and the setup, so that only those of the
        // statements under test remain to be compared.
        heardUntilMarker();
        {
            // The transaction lives only in this block. Leaving the block without commit rolls
            // back every statement run in it.
            Transaction tx(*m_other);
            for (const QString &sql : statements)
                m_other->execute("t", sql);
            if (commit)
                tx.commit();
        }
        QCOMPARE(heardUntilMarker(), heard);
    }

    // The program's own writes are its windows' business; another
    // session's, and psql's, are passed on as they commit.
    void ownChangesAreLeftOut()
    {
        // The program's own write commits on m_own. The listener hears it but does not pass it on.
        m_own->execute("t", "update accounts_dep.oper set cena_new=2");
        QCOMPARE(heardUntilMarker(), QStringList{});
        // The own counter growing shows that the write was heard and left out, not that it was
        // never sent.
        QVERIFY(m_listener->counts().own > 0);
        // The same statement from another session is passed on.
        m_other->execute("t", "update accounts_dep.oper set cena_new=3");
        QCOMPARE(heardUntilMarker(), QStringList{"accounts_dep.oper"});

        // psql is a session outside the program altogether. Its insert must be passed on like any
        // other foreign commit.
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // psql takes the password from the environment, so it never stops to ask for it.
        env.insert("PGPASSWORD", "vbtkmsa");
        psql.setProcessEnvironment(env);
        psql.start("psql", {"-X", "-q", "-h", qEnvironmentVariable("TABEL_TEST_HOST", "127.0.0.1"), "-U", "sys",
                            "-d", m_db->name(), "-c",
                            "insert into accounts_dep.vid_oper(vid) values ('Гибка')"});
        QVERIFY(psql.waitForFinished(10000));
        QCOMPARE(psql.exitCode(), 0);
        // No marker is sent here, so the test waits for the payload itself for up to a second.
        QTRY_VERIFY_WITH_TIMEOUT(m_heard.contains("accounts_dep.vid_oper"), 1000);
    }

    // Told its session's process by a statement it sent anyway (the role's,
    // after login), the program hears its own change without sending
    // anything more on its connection.
    void ownProcessToldBeforeHand()
    {
        // The session's server process is read before the write. The number is then handed to the
        // module only afterwards, so the listener can recognise the write only through what it was
        // told.
        const int pid = m_own->control("select pg_backend_pid() as pid").value(0, "pid").toInt();
        m_own->execute("t", "update accounts_dep.oper set cena_new=6");
        m_own->rememberBackendPid(pid);
        QStringList sent;
        // The trace records the name of every statement the module sends from now on.
        m_own->setTrace([&sent](const QString &name, const QString &) { sent << name; });
        // The own counter is read before the marker round, so that its growth can be attributed to
        // this write.
        const int own = m_listener->counts().own;
        QCOMPARE(heardUntilMarker(), QStringList{});
        // The trace lambda captures sent by reference, so it is removed before sent goes out of
        // scope.
        m_own->setTrace({});
        QVERIFY(m_listener->counts().own > own);
        // An empty trace shows that the listener knew the write was the program's own without the
        // module sending anything, such as a query for its process.
        QCOMPARE(sent, QStringList{});
    }

    // The main connection connected anew after a loss is still the
    // program's own.
    void ownChangesAfterTheMainConnectionCameBack()
    {
        // The module's own server process is ended from the server side.
        const int pid = m_own->control("select pg_backend_pid() as pid").value(0, "pid").toInt();
        maintenance(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        // The first statement after the loss fails with DbError. The following execute runs on a
        // new session, so the loss is reported once, not on every call.
        QVERIFY_THROWS_EXCEPTION(DbError, m_own->control("select 1 as x"));
        m_own->execute("t", "update accounts_dep.oper set cena_new=4");
        // Nothing is heard, because the listener also counts the new session's process as the
        // program's own.
        QCOMPARE(heardUntilMarker(), QStringList{});
    }

    // Cut, the listening session is made again by itself; what was said
    // meanwhile is not known, so everything counts as changed.
    void cutListenerListensAgain()
    {
        // The loss counter and the old process are taken first, so that exactly one loss and a new
        // process can be checked for afterwards.
        const int losses = m_listener->counts().losses;
        const int pid = m_listener->backendPid();
        QVERIFY(pid > 0);
        cutListener();
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->counts().losses == losses + 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->isListening(), 5000);
        // A different process shows that a new listening session was made, not the old one kept.
        QVERIFY(m_listener->backendPid() != pid);
        // Notifications sent while nobody listened are gone. The listener therefore reports
        // everything as changed, written as "*".
        QTRY_VERIFY_WITH_TIMEOUT(m_heard.contains("*"), 1000);
        // m_heard is cleared so that the "*" does not appear in the comparison that follows.
        m_heard.clear();
        m_other->execute("t", "update accounts_dep.oper set cena_new=5");
        // After the new session is made, ordinary changes are heard again one by one.
        QCOMPARE(heardUntilMarker(), QStringList{"accounts_dep.oper"});
    }

    // While the server turns every connection away, the listener keeps
    // trying in the background; once it is let in, it listens again.
    void serverAwayThenBack()
    {
        // The database is closed to new sessions before the cut, so every reconnection attempt
        // that follows is turned away.
        maintenance(QStringLiteral("alter database %1 allow_connections false").arg(m_db->name()));
        cutListener();
        QTRY_VERIFY_WITH_TIMEOUT(!m_listener->isListening(), 5000);
        // The one-second wait covers several retry delays, so the listener stays down through
        // repeated refusals.
        QTest::qWait(1000); // several attempts, each refused
        QVERIFY(!m_listener->isListening());
        // init also reopens the database, in case this test stops before reaching this point.
        maintenance(QStringLiteral("alter database %1 allow_connections true").arg(m_db->name()));
        // Within the longest wait between attempts.
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->isListening(), 3000);
        // The change is made after listening resumes and must arrive without any marker.
        m_other->execute("t", "update accounts_dep.oper set cena_new=6");
        QTRY_VERIFY_WITH_TIMEOUT(m_heard.contains("accounts_dep.oper"), 1000);
    }
};

// Builds the application object whose event loop the QTRY waits spin, which is how the listener's
// notifications get delivered during the tests.
QTEST_MAIN(ChangesTest)
#include "test_changes.moc"
