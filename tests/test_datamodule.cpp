// The shared data module against a real server: named queries on a small
// shop, value writing round trips, transactions and the duplicate check.
#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/display.h"
#include "data/odbcrows.h"
#include "data/sqltext.h"
#include "data/transaction.h"
#include "journal/hoursposting.h"
#include "timesheets/hourssheet.h"
#include "timesheets/monthsheet.h"
#include "commalocale.h"
#include "fixtures.h"
#include "testdb.h"
#include "recording.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <cmath>

using namespace tabel;
using namespace tabel::test;


// Runs against a fresh test database. init reloads the shop before every test, so each test may
// change the data freely.
class DataModuleTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // One module, connected once, serves every test. Tests that need different session settings
    // open modules of their own.
    std::unique_ptr<DataModule> m_dm;
    // Most entries are written on 5 March 2026, the day that the '05.03.2026' literals must also
    // read as.
    const QDate m_day{2026, 3, 5};

    // The hours sheet query of shift 1 for March 2026, opened afresh.
    ResultSet &hoursSheetOfMarch()
    {
        // hTabel(1) hands back a query kept in the module, so it is closed, given its parameters
        // and opened again for each use.
        ResultSet &h = m_dm->hTabel(1);
        h.close();
        h.setParam("mnth", 3);
        h.setParam("yea", 2026);
        // date1 and date2 run from the first of March to the first of April, while mnth and yea
        // pick the sheet rows of March 2026.
        h.setParam("date1", QDate(2026, 3, 1));
        h.setParam("date2", QDate(2026, 4, 1));
        h.open();
        return h;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connect();
    }
    // Each test starts from the shop as loadShop lays it out.
    void init() { loadShop(*m_dm); }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void operListsLowestNormPriceAndNormCount()
    {
        // oper() is shared by the module, so reopen reads the current tables rather than rows left
        // from an earlier test.
        ResultSet &oper = m_dm->oper();
        oper.reopen();
        QCOMPARE(oper.rowCount(), 2);
        QCOMPARE(oper.value(0, "marka").toString(), QStringLiteral("КН-230"));
        // Row 1 is operation 11. Its price is the lowest of its norm prices and norma is its
        // number of norms.
        QCOMPARE(oper.value(1, "id").toInt(), 11);
        QCOMPARE(oper.value(1, "cena").toDouble(), 10.0);
        QCOMPARE(oper.value(1, "norma").toInt(), 2);
        QCOMPARE(oper.value(1, "nmn").toString(), QStringLiteral("Готовая продукция"));
        QCOMPARE(oper.value(0, "nmn").toString(), QStringLiteral("Заготовки"));
        // A row filter hides rows until it is switched off, without a reload.
        oper.setFilter([](const RowSet &all, int row) { return all.value(row, "marka") == "КР-100"; });
        QCOMPARE(oper.rowCount(), 1);
        QCOMPARE(oper.value(0, "id").toInt(), 11);
        oper.clearFilter();
        QCOMPARE(oper.rowCount(), 2);
        // An operation without norms is not listed.
        m_dm->execute("t", "delete from accounts_dep.norm where o_id=12");
        oper.reopen();
        QCOMPARE(oper.rowCount(), 1);
    }

    void journalQueriesFilterByShiftAndMark()
    {
        // Four entries fall on shift 2 of m_day, with different acceptance marks. The fifth is on
        // the next day in shift 1, so no query for m_day should list it.
        addEntry(*m_dm, {.worker = 1, .date = m_day, .shift = 2, .ok = "no"});
        addEntry(*m_dm, {.worker = 2, .oper = 12, .product = 502, .date = m_day, .shift = 2, .ok = "ok", .color = 9003});
        addEntry(*m_dm, {.worker = 2, .date = m_day, .shift = 2, .ok = "да"});
        addEntry(*m_dm, {.worker = 1, .oper = 12, .product = 502, .date = m_day, .shift = 2, .ok = "ta"});
        addEntry(*m_dm, {.worker = 1, .date = m_day.addDays(1), .shift = 1});
        // Every shift's query is given the same day and mark. Only shift 2 finds rows, three of
        // its four entries.
        for (int s = 1; s <= 4; ++s) {
            ResultSet &q = m_dm->smena(s);
            q.close();
            q.setParam("data", m_day);
            q.setParam("ok", "ta");
            q.open();
            QCOMPARE(q.rowCount(), s == 2 ? 3 : 0);
        }
        ResultSet &q = m_dm->smena(2);
        // Ordered by name; the worker named through s_code has his name.
        QCOMPARE(q.value(0, "fio").toString(), QStringLiteral("Иванов И.И."));
        QCOMPARE(q.value(1, "fio").toString(), QStringLiteral("Петров П.П."));
        QCOMPARE(q.value(2, "fio").toString(), QStringLiteral("Петров П.П."));
        QCOMPARE(q.value(0, "summa").toDouble(), 100.0);
        QCOMPARE(q.value(0, "marka").toString(), QStringLiteral("КР-100"));
        QCOMPARE(q.value(0, "data").toDate(), m_day);
    }

    void workerMatchedByIdAndByCodeIsListedTwice()
    {
        // Worker 1 is person 1 by id and, here, person 200 by s_code.
        m_dm->execute("t", "insert into cmn_contractor.person(id, s_caption, s_code) values (200, 'Другой Д.Д.', '1')");
        addEntry(*m_dm, {.worker = 1, .date = m_day, .shift = 1});
        ResultSet &q = m_dm->smena(1);
        q.close();
        q.setParam("data", m_day);
        q.setParam("ok", "ta");
        q.open();
        // Two rows for one entry is the behaviour this test pins down, not a duplicate in the
        // data.
        QCOMPARE(q.rowCount(), 2);
        QCOMPARE(q.value(0, "fio").toString(), QStringLiteral("Другой Д.Д."));
        QCOMPARE(q.value(1, "fio").toString(), QStringLiteral("Иванов И.И."));
    }

    void hoursSheetQuerySumsDaysAndAmounts()
    {
        addEntry(*m_dm, {.worker = 2, .date = m_day, .shift = 1, .hours = 8, .quantity = 10, .rejects = 2, .price = 2.5});
        addEntry(*m_dm, {.worker = 2, .date = m_day.addDays(1), .shift = 2, .hours = 4, .quantity = 4, .price = 5});
        // The sheet row gives worker 2 eight hours on day 5 and two on day 7 of March in shift 1.
        m_dm->execute("t", "insert into accounts_dep.h_tabel(smena, w_id, month, year, d5, d7) values (1, 2, 3, 2026, 8, 2)");
        ResultSet &h = hoursSheetOfMarch();
        QCOMPARE(h.rowCount(), 1);
        QCOMPARE(h.value(0, "fio").toString(), QStringLiteral("Петров П.П."));
        // summ adds the sheet's day columns: 8 + 2 = 10.
        QCOMPARE(h.value(0, "summ").toInt(), 10);
        // The amount takes the worker's entries of both shifts in the range, while the hours come
        // only from the shift 1 sheet row.
        QCOMPARE(h.value(0, "cena_all").toDouble(), 40.0); // 8*2.5 + 4*5
        // average_price is the amount over the hours: 40 / 10 = 4.
        QCOMPARE(h.value(0, "average_price").toDouble(), 4.0);
        // A day without hours is NULL, not zero.
        QVERIFY(h.value(0, "d1").isNull());
        QCOMPARE(h.value(0, "d5").toInt(), 8);
        // Overtime has no sheet query of its own.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_dm->hTabel(4));
    }

    // 33 pieces at 1,785 are 58,905, to kopecks 58,91, and in one hour
    // 58,91 an hour: summed in binary they would be 58,90 both.
    void hoursSheetAmountsAreExact()
    {
        // The entries carry no hours of their own, so the one hour on day 5 of the sheet is the
        // divisor of the average.
        for (int i = 0; i < 33; ++i)
            addEntry(*m_dm, {.worker = 2, .date = m_day, .shift = 1, .hours = 0, .quantity = 1, .price = 1.785});
        m_dm->execute("t", "insert into accounts_dep.h_tabel(smena, w_id, month, year, d5) values (1, 2, 3, 2026, 1)");
        ResultSet &h = hoursSheetOfMarch();
        QCOMPARE(h.rowCount(), 1);
        // The values are compared as text so that the exact decimal is checked rather than a
        // double close to it.
        QCOMPARE(h.value(0, "cena_all").toString(), QStringLiteral("58.91"));
        QCOMPARE(h.value(0, "average_price").toString(), QStringLiteral("58.91"));
    }

    void valuesRoundTrip()
    {
        // A name with apostrophes and a would-be statement comes back as typed.
        const QString name = QStringLiteral("О'Нил-Д'Артаньян'); delete from accounts_dep.person; --");
        // sql::quoted turns the text into a single literal. The would-be delete stays part of the
        // stored name, and the count of 3 shows that no row was removed.
        m_dm->sqlExec(QStringLiteral("insert into accounts_dep.person(fio, s_staffpos_hl) values(%1, 'x')")
                          .arg(sql::quoted(name)));
        m_dm->workers().reopen();
        QCOMPARE(m_dm->workers().rowCount(), 3);
        // The apostrophe is doubled inside this hand-written literal to match the stored name.
        QCOMPARE(m_dm->control("select fio from accounts_dep.person where fio like 'О''Нил%'").value(0, "fio").toString(), name);

        // A price under a comma locale is stored with its point.
        QLocale::setDefault(QLocale(QLocale::German));
        const int id = addEntry(*m_dm, {.date = m_day, .price = 1.03125});
        QLocale::setDefault(QLocale::c());
        // The price written under a comma locale comes back as a number, 1.0312, rather than as a
        // failed or misread value.
        QCOMPARE(m_dm->control(QStringLiteral("select cena from accounts_dep.smena where id=%1").arg(id)).value(0, "cena").toDouble(), 1.0312);

        // Bare day-first date text is read day first by this connection.
        QCOMPARE(m_dm->control("select '05.03.2026'::date as d").value(0, "d").toDate(), m_day);
        // sql::date writes a date literal that reads back as the same day.
        QCOMPARE(m_dm->control(QStringLiteral("select %1 as d").arg(sql::date(m_day))).value(0, "d").toDate(), m_day);
    }

    void connectionReadsBareDatesDayFirstWhateverTheServerSays()
    {
        // The database default changes only sessions started afterwards. fresh opens under MDY,
        // and the default is put back before any check.
        m_dm->execute("t", QStringLiteral("alter database %1 set datestyle to 'ISO, MDY'").arg(m_db->name()));
        DataModule fresh("fresh");
        fresh.open(m_db->connectionString());
        m_dm->execute("t", QStringLiteral("alter database %1 set datestyle to 'ISO, DMY'").arg(m_db->name()));
        // Day first still holds, because the module sets its own date style on each session.
        QCOMPARE(fresh.control("select '05.03.2026'::date as d").value(0, "d").toDate(), m_day);
    }

    void backslashesStayLettersWhateverTheServerSays()
    {
        // With standard_conforming_strings off, the server would read a backslash in a literal as
        // an escape. fresh is opened under that setting, and the database default is restored
        // right after.
        m_dm->execute("t", QStringLiteral("alter database %1 set standard_conforming_strings to off").arg(m_db->name()));
        DataModule fresh("fresh");
        fresh.open(m_db->connectionString());
        m_dm->execute("t", QStringLiteral("alter database %1 set standard_conforming_strings to on").arg(m_db->name()));
        // One name ends in a backslash, and the other tries to close the literal with a backslash
        // and an apostrophe. Both must come back exactly as typed.
        for (const QString &name : {QStringLiteral("Косая черта \\"), QStringLiteral("x\\'); delete from accounts_dep.person; --")}) {
            fresh.sqlExec(QStringLiteral("insert into accounts_dep.person(fio, s_staffpos_hl) values(%1, '')").arg(sql::quoted(name)));
            QCOMPARE(fresh.control(QStringLiteral("select fio from accounts_dep.person order by id desc limit 1")).value(0, "fio").toString(), name);
        }
        // The shop's two persons plus the two inserted make 4, so no delete ran.
        QCOMPARE(fresh.control("select count(*) as n from accounts_dep.person").value(0, "n").toInt(), 4);
    }

    void transactionRollsBackUnlessCommitted()
    {
        const QString count = "select count(*) as n from accounts_dep.vid_oper";
        {
            // The transaction ends at the brace without commit, so the insert is rolled back and
            // vid_oper keeps the shop's two rows.
            Transaction tx(*m_dm);
            m_dm->execute("t", "insert into accounts_dep.vid_oper(id, vid) values (3, 'Гибка')");
        }
        QCOMPARE(m_dm->control(count).value(0, "n").toInt(), 2);
        // A failed statement inside a transaction: nothing of it is kept.
        try {
            // The failing statement throws out of the block before commit. The transaction's
            // destructor then rolls back the good insert as well.
            Transaction tx(*m_dm);
            m_dm->execute("t", "insert into accounts_dep.vid_oper(id, vid) values (3, 'Гибка')");
            m_dm->execute("t", "insert into accounts_dep.no_such_table values (1)");
            tx.commit();
            QFAIL("the bad statement must throw");
        } catch (const DbError &e) {
            QVERIFY(e.text().contains("no_such_table"));
        }
        QCOMPARE(m_dm->control(count).value(0, "n").toInt(), 2);
        {
            // The inner transaction commits inside the outer one, and both rows stay once the
            // outer one commits.
            Transaction tx(*m_dm);
            m_dm->execute("t", "insert into accounts_dep.vid_oper(id, vid) values (3, 'Гибка')");
            {
                Transaction inner(*m_dm);
                m_dm->execute("t", "insert into accounts_dep.vid_oper(id, vid) values (4, 'Сварка')");
                inner.commit();
            }
            tx.commit();
        }
        QCOMPARE(m_dm->control(count).value(0, "n").toInt(), 4);
        // Back in autocommit: a plain statement stays.
        m_dm->execute("t", "delete from accounts_dep.vid_oper where id=4");
        QCOMPARE(m_dm->control(count).value(0, "n").toInt(), 3);
    }

    void failedStatementReportsServerText()
    {
        // A missing table makes control throw DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, m_dm->control("select * from accounts_dep.missing"));
        try {
            m_dm->control("select * from accounts_dep.missing");
        } catch (const DbError &e) {
            // The message carries the server's text, and sql() carries the statement exactly as it
            // was sent.
            QVERIFY2(e.text().contains("accounts_dep.missing"), qPrintable(e.text()));
            QCOMPARE(e.sql(), QStringLiteral("select * from accounts_dep.missing"));
        }
    }

    void duplicateCheck()
    {
        RecordingNotifier n;
        // The module shows its messages through this notifier, so what it would display can be
        // checked.
        m_dm->setNotifier(&n);
        // The query's cnt decides: 0 means no duplicate, returns false and shows nothing.
        QVERIFY(!m_dm->duplicateFound("select 0 as cnt", "Есть!"));
        QVERIFY(n.shown.isEmpty());
        // vid_oper holds two rows, so cnt is 2, the check returns true, and one message with the
        // given text is shown.
        QVERIFY(m_dm->duplicateFound("select count(id) as cnt from accounts_dep.vid_oper", "Есть!"));
        QCOMPARE(n.shown, QStringList{"Ошибка|Есть!"});
        // n lives on the stack of this test, so the module must not keep a pointer to it.
        m_dm->setNotifier(nullptr);
    }

    void separatorComesFromTheModule()
    {
        // rewriteSeparator replaces the decimal separator with whichever one was last set on the
        // module.
        m_dm->setSeparator(",");
        QCOMPARE(m_dm->rewriteSeparator("0.25"), QStringLiteral("0,25"));
        m_dm->setSeparator(".");
        QCOMPARE(m_dm->rewriteSeparator("0,25"), QStringLiteral("0.25"));
    }

    // numeric and double precision values: whole numbers exactly, as
    // qlonglong (ids of the plant's tables lose their last digits as
    // doubles), anything else the double it always was, NULL still NULL.
    // Other types as the driver gives them. Shown as a grid shows them.
    void numbersComeExactly_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("value"); // a null QVariant of the type for NULL
        QTest::addColumn<QString>("shown");  // on a Russian workstation
        // Whole values are expected as qlonglong, including those read from float8.
        const auto whole = [](qlonglong v) { return QVariant(v); };
        // This is a null QVariant of type double: a NULL numeric or float8 keeps the double type,
        // which display shows as empty.
        const QVariant nullDouble(QMetaType::fromType<double>());
        // At about 9·10^17, doubles are 128 apart, so this id and its neighbour would become the
        // same double. Reading both exactly proves that they are not converted through double.
        QTest::newRow("id beyond 2^53") << "900719925474099312::numeric(18,0)" << whole(900719925474099312LL)
                                        << "900719925474099312";
        QTest::newRow("its neighbour") << "900719925474099313::numeric(18,0)" << whole(900719925474099313LL)
                                       << "900719925474099313";
        // The value is above 2147483647, so the expected type is qlonglong, not int.
        QTest::newRow("id beyond int") << "2147483653::numeric(18,0)" << whole(2147483653LL) << "2147483653";
        QTest::newRow("largest qint64") << "9223372036854775807::numeric" << whole(9223372036854775807LL)
                                        << "9223372036854775807";
        QTest::newRow("negative whole") << "-7::numeric" << whole(-7) << "-7";
        QTest::newRow("whole double precision") << "100::float8" << whole(100) << "100";
        // A cell without a value shows empty.
        QTest::newRow("NULL numeric") << "null::numeric(18,0)" << nullDouble << "";
        QTest::newRow("NULL double precision") << "null::float8" << nullDouble << "";
        // Fractions stay doubles and are shown with a comma under the Russian locale set in the
        // test.
        QTest::newRow("norm price") << "0.45::float8" << QVariant(0.45) << "0,45";
        QTest::newRow("massa") << "0.05::numeric" << QVariant(0.05) << "0,05";
        // A whole value with a scale above zero stays a double, unlike numeric(18,0) and a whole
        // float8.
        QTest::newRow("amount with scale") << "12.50::numeric(10,2)" << QVariant(12.5) << "12,5";
        QTest::newRow("whole amount with scale") << "100.00::numeric(10,2)" << QVariant(100.0) << "100";
        // A quotient with more digits than a double holds is read as the nearest double.
        QTest::newRow("more digits than a double") << "(1.0/3)::numeric" << QVariant(1.0 / 3) << "0,333333333333333";
        // One past the largest qint64 cannot be a qlonglong, so it arrives as a double and is
        // shown with that double's digits.
        QTest::newRow("beyond qint64") << "9223372036854775808::numeric" << QVariant(9223372036854775808.0)
                                       << "9223372036854776000";
        QTest::newRow("exponent") << "1e20::float8" << QVariant(1e20) << "100000000000000000000";
        QTest::newRow("infinity") << "'Infinity'::float8" << QVariant(std::numeric_limits<double>::infinity())
                                  << "inf";
        // integer stays int, bigint becomes qlonglong, and digits in a text column stay text.
        QTest::newRow("integer column") << "5::integer" << QVariant(5) << "5";
        QTest::newRow("bigint column") << "5::bigint" << whole(5) << "5";
        QTest::newRow("digits as text") << "'100'::text" << QVariant(QStringLiteral("100")) << "100";
    }
    void numbersComeExactly()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        // Sets the locale that display::value uses for the shown column. It is reset to C at the
        // end.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Plain and prepared statements alike.
        const RowSet plain = m_dm->control(QStringLiteral("select %1 as v").arg(expression));
        // The ':one = 1' condition gives the statement a bound value, so it takes the prepared
        // path while returning the same row.
        const RowSet bound = m_dm->select("t", QStringLiteral("select %1 as v where :one = 1").arg(expression),
                                          {{"one", 1}});
        for (const RowSet &rows : {plain, bound}) {
            const QVariant v = rows.value(0, "v");
            // The type, the nullness, the value (only when not NULL) and the shown text are each
            // checked.
            QCOMPARE(v.metaType(), value.metaType());
            QCOMPARE(v.isNull(), value.isNull());
            if (!value.isNull())
                QCOMPARE(v, value);
            QCOMPARE(display::value(v), shown);
        }
        QLocale::setDefault(QLocale::c());
    }

    // The data module reads rows from the driver itself, a block of rows
    // at a time; what it reads must be what Qt's driver reads: the same
    // types, the same NULLs, the same values, also for values longer than
    // a cell of the block, for rows that repeat the row above and for
    // results of several blocks.
    void rowsReadAsTheDriverReadsThem_data()
    {
        QTest::addColumn<QString>("sql");
        // One row holds every type the module reads, each with a value and as NULL, including
        // empty text, empty bytea, infinities and a line break inside a string.
        QTest::newRow("every type, with and without a value")
            << "select 1::smallint a, null::smallint b, 5::integer c, null::integer d, 5::bigint e, "
               "null::bigint f, true g, null::boolean h, ''::text i, null::text j, 'x'::char(3) k, "
               "'abc'::varchar(3) l, '\\x01ff'::bytea m, null::bytea n, ''::bytea o, '12:30:01'::time p, "
               "null::time q, '2024-02-29'::date r, null::date s, '2024-01-01 10:11:12.345678'::timestamp t, "
               "null::timestamp u, 1.5::real v, null::real w, 7::oid x, null::oid y, 0.45::float8 z, "
               "null::float8 aa, 12.50::numeric(10,2) ab, null::numeric ac, 900719925474099313::numeric(18,0) ad, "
               "'Infinity'::float8 ae, '-Infinity'::float8 af, 9223372036854775808::numeric ag, "
               "'{1,2}'::int[] ah, 'Строка с переводом\nстроки' ai";
        // Forty rows mix long strings every third row, long numerics every fifth and long bytea
        // every fourth with short values. Each long value sits among neighbours that are short.
        QTest::newRow("longer than a cell")
            << "select g, case when g % 3 = 0 then repeat('ж', 250 + g) else 'коротко ' || g end t, "
               "case when g % 5 = 0 then repeat('7', 80 + g)::numeric end n, "
               "case when g % 4 = 0 then decode(repeat('ab', 300 + g), 'hex') end b, "
               "repeat('я', 254) || g edge from generate_series(1, 40) g";
        // Two thousand rows take several blocks, and many neighbouring rows share a value because
        // of the integer divisions.
        QTest::newRow("repeating rows over several blocks")
            << "select g / 7 a, case when g % 11 < 5 then 'повтор' end b, date '2024-01-01' + g / 50 c, "
               "timestamp '2024-01-01' + (g / 90) * interval '1 hour' d, (g / 13)::numeric / 4 e, "
               "case when g % 3 = 0 then null else (g / 9)::float8 end f, repeat('й', 100) || (g / 300) h "
               "from generate_series(1, 2000) g";
        // A result with columns but no rows must come back as zero rows.
        QTest::newRow("no rows") << "select 1 as a, 'x'::text b where false";
    }
    void rowsReadAsTheDriverReadsThem()
    {
        QFETCH(QString, sql);
        // The reference is read through Qt's own driver on the same database, forward-only and at
        // high precision so that numerics keep their digits.
        QSqlQuery q(m_dm->database());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        QVERIFY(q.exec(sql));
        QList<QVector<QVariant>> expected;
        while (q.next()) {
            QVector<QVariant> row;
            for (int c = 0; c < q.record().count(); ++c)
                row << (q.record().field(c).metaType().id() == QMetaType::Double ? odbc::exactNumber(q.value(c))
                                                                                   : q.value(c));
            expected << row;
        }
        // Plain and prepared statements alike.
        const RowSet plain = m_dm->control(sql);
        // The query is wrapped in a subselect with a bound parameter, so that the prepared path is
        // compared against the same reference rows.
        const RowSet bound = m_dm->select("t", QStringLiteral("select * from (%1) x where :one = 1").arg(sql),
                                          {{"one", 1}});
        for (const RowSet &rows : {plain, bound}) {
            QCOMPARE(rows.size(), expected.size());
            for (int r = 0; r < rows.size(); ++r) {
                for (int c = 0; c < rows.columns.size(); ++c) {
                    const QVariant &got = rows.rows[r][c];
                    const QVariant &want = expected[r][c];
                    // Names the row and column for the failure message, so that a mismatch points
                    // at its cell.
                    const QByteArray where = QStringLiteral("row %1, %2").arg(r).arg(rows.columns[c]).toUtf8();
                    QVERIFY2(got.metaType() == want.metaType(), where);
                    QVERIFY2(got.isNull() == want.isNull(), where);
                    QVERIFY2(got == want, where + ": " + got.toString().toUtf8() + " instead of " + want.toString().toUtf8());
                }
            }
        }
    }

    // On the department's Russian desktops the C library writes numbers
    // with a comma; the driver follows it unless told otherwise.
    void numbersOnARussianDesktop()
    {
        // Sets the C library to a locale with a decimal comma. Where no such locale exists, the
        // test is skipped rather than run without one.
        CommaLocale russian;
        if (!russian.active())
            QSKIP("no locale with a decimal comma can be set up here");
        // fresh is opened under that locale, so its driver starts with the comma in effect.
        DataModule fresh("fresh");
        fresh.open(m_db->connectionString());
        const RowSet r = fresh.control("select 0.45::float8 a, 12.50::numeric(10,2) b, 1.5::real c");
        QCOMPARE(r.value(0, "a"), QVariant(0.45));
        QCOMPARE(r.value(0, "b"), QVariant(12.5));
        // A real column comes through as the driver gives it: the text "1.5", with a point.
        QCOMPARE(r.value(0, "c"), QVariant(QStringLiteral("1.5")));
        // A bound fraction reaches the server as the number it is.
        QCOMPARE(fresh.select("t", "select :x::float8 * 2 as v", {{"x", 0.45}}).value(0, "v"), QVariant(0.9));
    }

    // Opened on a thread of its own, the connection serves the thread that
    // asked, set up as open() sets it up; a failure comes with the wait.
    void openedOnAThreadOfItsOwn()
    {
        DataModule background("background");
        // openInBackground returns before the connection is made, and the next statement waits for
        // it.
        background.openInBackground(m_db->connectionString());
        // The day-first answer shows that the session was set up as open() sets one up.
        QCOMPARE(background.control("select '05.03.2026'::date as d").value(0, "d").toDate(), m_day);
        QVERIFY(background.isOpen());
        {
            Transaction tx(background);
            background.execute("t", "insert into accounts_dep.vid_oper(id, vid) values (3, 'Гибка')");
            tx.commit();
        }
        // The row committed through the background connection is seen from m_dm: 2 + 1 = 3.
        QCOMPARE(m_dm->control("select count(*) as n from accounts_dep.vid_oper").value(0, "n").toInt(), 3);

        DataModule refused("refused");
        refused.openInBackground("DRIVER={PostgreSQL UNICODE};DATABASE=x;SERVER=127.0.0.1;PORT=1;UID=sys;PWD=x");
        // The connection failure is thrown from the wait, not from openInBackground.
        QVERIFY_THROWS_EXCEPTION(DbError, refused.waitUntilOpen());
        QVERIFY(!refused.isOpen());
        // The next statement finds no connection rather than a half-made one.
        QVERIFY_THROWS_EXCEPTION(DbError, refused.control("select 1"));
    }

    // A statement with parameters read again after its table changed
    // reads the table as it is now.
    void preparedStatementsFollowTheirTables()
    {
        const QString sql = "select * from accounts_dep.vid_oper where id = :id";
        // vid_oper has two columns before the change.
        QCOMPARE(m_dm->select("t", sql, {{"id", 1}}).columns.size(), 2);
        m_dm->execute("t", "alter table accounts_dep.vid_oper add column extra integer default 7");
        // The same text with parameters sees the added column and its default of 7.
        const RowSet after = m_dm->select("t", sql, {{"id", 1}});
        QCOMPARE(after.columns.size(), 3);
        QCOMPARE(after.value(0, "extra"), QVariant(7));
        m_dm->execute("t", "alter table accounts_dep.vid_oper drop column extra");
        // After the column is dropped, the same statement gives two columns again.
        QCOMPARE(m_dm->select("t", sql, {{"id", 1}}).columns.size(), 2);
        // Another value, another row, from the same statement.
        QCOMPARE(m_dm->select("t", sql, {{"id", 2}}).size(), 1);
        QCOMPARE(m_dm->select("t", sql, {{"id", 99}}).size(), 0);
    }

    // The shop's own fractional figures through its shared queries.
    void fractionsReadAsBefore()
    {
        // Operation 12's norm gets a fractional price, while operation 11 keeps its whole price of
        // 10.
        m_dm->execute("t", "update accounts_dep.norm set price=0.45 where o_id=12");
        ResultSet &oper = m_dm->oper();
        oper.reopen();
        QCOMPARE(oper.value(0, "marka").toString(), QStringLiteral("КН-230"));
        // The fractional price comes as a double, while the whole price of row 1 comes as a
        // qlonglong.
        QCOMPARE(oper.value(0, "cena").metaType(), QMetaType::fromType<double>());
        QCOMPARE(oper.value(0, "cena").toDouble(), 0.45);
        QCOMPARE(oper.value(1, "cena"), QVariant(qlonglong(10)));
        ResultSet &izdel = m_dm->izdel();
        izdel.reopen();
        QCOMPARE(izdel.value(1, "marka").toString(), QStringLiteral("КР-100"));
        QCOMPARE(izdel.value(1, "massa").metaType(), QMetaType::fromType<double>());
        QCOMPARE(izdel.value(1, "massa").toDouble(), 0.05);
        // With the C locale in force here, the shown fraction has a point.
        QCOMPARE(display::value(izdel.value(1, "massa")), QStringLiteral("0.05"));
        // wholeNumber gives the id of a whole value whatever its stored type, and nullopt for a
        // fraction.
        QCOMPARE(wholeNumber(izdel.value(1, "id")), std::optional<qlonglong>(501));
        QCOMPARE(wholeNumber(izdel.value(1, "id_class_item")), std::optional<qlonglong>(10));
        // A fraction is no id.
        QCOMPARE(wholeNumber(izdel.value(1, "massa")), std::nullopt);
    }

    // Statements sent together in one trip give each the rows it gives
    // sent alone: the journal's four shifts, the hours sheet's three, each
    // monthly sheet with its totals, and a posting's reads.
    void statementsTogetherGiveTheirRowsAlone_data()
    {
        QTest::addColumn<QVector<Statement>>("statements");
        const QDate first(2026, 3, 1);
        QVector<Statement> shifts;
        // statement() builds the shared query's statement with the given values without running
        // it.
        for (int s = 1; s <= 4; ++s)
            shifts << m_dm->smena(s).statement({{"data", m_day}, {"ok", "ta"}});
        QTest::newRow("the journal's four shifts") << shifts;
        HoursSheet hours(*m_dm);
        // The hours sheet's statements for March 2026 are used as they are.
        QTest::newRow("the hours sheet's three shifts") << hours.statements(3, 2026);
        // Each sheet mode contributes its sheet query followed by the totals statements read with
        // it, all for March 2026.
        for (SheetMode mode : {SheetMode::PieceWork, SheetMode::General, SheetMode::Auxiliary, SheetMode::AveragePiece}) {
            const SheetModeInfo &info = sheetModeInfo(mode);
            QVector<Statement> sheet{{info.queryName, info.sql(), monthsheet::sheetParams(mode, 3, 2026)},
                                     {"all_price", monthsheet::allPriceSql(), monthsheet::rangeParams(3, 2026, 2)},
                                     {"price8", monthsheet::kindPriceSql(7778), monthsheet::rangeParams(3, 2026, 1)},
                                     {"price7", monthsheet::kindPriceSql(7777), monthsheet::rangeParams(3, 2026, 1)},
                                     {"price", monthsheet::piecePriceSql(), monthsheet::rangeParams(3, 2026, 1)},
                                     {"q_year", monthsheet::yearsSql()}};
            QTest::newRow(qPrintable(info.caption + QStringLiteral(" with its totals"))) << sheet;
        }
        // The reads for saving one key and for removing another are sent together as a single
        // list.
        QTest::newRow("a posting's reads")
            << (HoursPosting::reads(pieceWorkKey(1, 2, m_day), HoursPosting::Side::Save)
                + HoursPosting::reads(pieceWorkKey(2, 2, m_day), HoursPosting::Side::Remove));
    }
    void statementsTogetherGiveTheirRowsAlone()
    {
        QFETCH(QVector<Statement>, statements);
        // Entries in each of the four shifts, auxiliary entries and saved postings give most
        // statements rows to return.
        addAuxiliaryKinds(*m_dm);
        addEntry(*m_dm, {.worker = 1, .date = m_day, .shift = 2, .hours = 8});
        addEntry(*m_dm, {.worker = 2, .oper = 12, .product = 502, .date = m_day, .shift = 2, .ok = "ok", .color = 9003});
        addEntry(*m_dm, {.worker = 2, .date = m_day, .shift = 3, .hours = 4, .ok = "да"});
        addEntry(*m_dm, {.worker = 1, .date = m_day, .shift = 4, .ok = "ta"});
        addEntry(*m_dm, {.worker = 1, .date = m_day.addDays(1), .shift = 1, .price = 0.45});
        addAuxEntry(*m_dm, {.worker = 1, .kind = 7777, .date = m_day, .hours = 3});
        addAuxEntry(*m_dm, {.worker = 2, .kind = 7778, .night = 1, .date = m_day, .hours = 5, .price = 160.5});
        for (const SheetKey &k : {pieceWorkKey(1, 2, m_day), pieceWorkKey(2, 2, m_day), pieceWorkKey(2, 3, m_day),
                                  pieceWorkKey(1, 1, m_day.addDays(1)), auxiliaryKey(1, 7777, 0, m_day),
                                  auxiliaryKey(2, 7778, 1, m_day)})
            HoursPosting(*m_dm).save(k);

        // batch sends every statement in one trip and returns one row set per statement, in the
        // same order.
        const QVector<RowSet> together = m_dm->batch(statements);
        QCOMPARE(together.size(), statements.size());
        bool someRows = false;
        for (qsizetype i = 0; i < statements.size(); ++i) {
            // Each statement is also run on its own, and its columns and rows must match its place
            // in the batch.
            const RowSet alone = m_dm->select(statements[i].name, statements[i].sql, statements[i].params);
            QCOMPARE(together[i].columns, alone.columns);
            QCOMPARE(together[i].rows, alone.rows);
            someRows = someRows || !alone.isEmpty();
        }
        // At least one statement returned rows, so the test does not pass on empty results alone.
        QVERIFY(someRows);
        clearAll(*m_dm);
    }

    // What every session is set up with arrives with the connection's
    // start-up, and a setting asked for later joins the session open now
    // and every one opened after it.
    void sessionSetUp()
    {
        DataModule dm(QStringLiteral("session"));
        // A fresh module shows what a new session starts with, unaffected by settings made on
        // m_dm.
        dm.open(m_db->connectionString());
        const RowSet r = dm.control(
            "select current_setting('DateStyle') a, current_setting('lock_timeout') b, "
            "current_setting('idle_in_transaction_session_timeout') c, current_setting('jit') d, "
            "current_setting('standard_conforming_strings') e");
        // Day-first dates, a 10 s lock timeout, a 30 s idle-in-transaction timeout, jit off and
        // standard strings on are all in place before the first statement.
        QCOMPARE(r.rows.value(0), (QVector<QVariant>{"ISO, DMY", "10s", "30s", "off", "on"}));

        const QString place = QStringLiteral("цех 'А' \\ {1}");
        // The value holds quotes, a backslash and braces, and the current session sees it as
        // given.
        dm.setSessionSetting("tabel.place", place);
        QCOMPARE(dm.control("select current_setting('tabel.place') v").value(0, "v").toString(), place);
        // A new session of this module is set up with it from the start
        // (braces cannot travel in the driver's options).
        const int pid = dm.control("select pg_backend_pid() as pid").value(0, "pid").toInt();
        maintenance(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        // The first statement after the session is ended fails, and the next one runs on a new
        // session.
        QVERIFY_THROWS_EXCEPTION(DbError, dm.control("select 1"));
        // The new session has the setting, but without its braces.
        QCOMPARE(dm.control("select current_setting('tabel.place') v").value(0, "v").toString(),
                 QStringLiteral("цех 'А' \\ 1"));
    }

    // A named query read again and again is prepared once in a session and
    // gives the rows it gives sent with its values written in; a new
    // session prepares it anew; and however many texts come and go, the
    // session never holds more than a bounded number.
    void keptStatements()
    {
        DataModule dm(QStringLiteral("kept"));
        dm.open(m_db->connectionString());
        addEntry(dm, {.worker = 1, .date = m_day, .shift = 2, .hours = 8});
        // The journal statement of shift 2 is the one marked for keeping prepared.
        const Statement journal = dm.smena(2).statement({{"data", m_day}, {"ok", "ta"}});
        QVERIFY(journal.kept);
        // Counts the statements the server holds prepared for this session.
        auto prepared = [&dm] {
            return dm.control("select count(*) as n from pg_prepared_statements").value(0, "n").toInt();
        };
        // The select with values written in is the reference for the kept runs.
        const RowSet inline_ = dm.select(journal.name, journal.sql, journal.params);
        QVERIFY(!inline_.isEmpty());
        for (int i = 0; i < 3; ++i) {
            const RowSet kept = dm.batch({journal}).value(0);
            QCOMPARE(kept.columns, inline_.columns);
            QCOMPARE(kept.rows, inline_.rows);
        }
        // Three runs through batch leave a single prepared statement, so it is prepared once and
        // reused.
        QCOMPARE(prepared(), 1);
        // Another day's rows through the same prepared statement.
        Statement nextDay = journal;
        nextDay.params["data"] = m_day.addDays(1);
        // There are no entries on the next day, so the reused statement gives an empty result for
        // the other value.
        QVERIFY(dm.batch({nextDay}).value(0).isEmpty());

        const int pid = dm.control("select pg_backend_pid() as pid").value(0, "pid").toInt();
        maintenance(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        // Ending the session drops its prepared statements, and the first statement after the loss
        // fails.
        QVERIFY_THROWS_EXCEPTION(DbError, dm.control("select 1"));
        QCOMPARE(dm.batch({journal}).value(0).rows, inline_.rows);
        // The new session prepares the journal anew, and the count is again 1.
        QCOMPARE(prepared(), 1);

        // 450 different texts marked for keeping are each prepared and run once, and each returns
        // its own sum.
        for (int i = 0; i < 450; ++i) {
            const Statement s{QStringLiteral("Control"), QStringLiteral("select :v::integer + %1 as x").arg(i),
                              {{"v", 1}}, true};
            QCOMPARE(dm.batch({s}).value(0).value(0, "x").toInt(), i + 1);
        }
        // However many texts went through, the session holds at most 200 prepared.
        QVERIFY(prepared() <= 200);
        // The journal still gives its rows after the turnover, whether it was kept or prepared
        // again.
        QCOMPARE(dm.batch({journal}).value(0).rows, inline_.rows);
        clearAll(dm);
    }
};

// Builds a QCoreApplication without a GUI, which is enough for these tests.
QTEST_GUILESS_MAIN(DataModuleTest)
#include "test_datamodule.moc"
