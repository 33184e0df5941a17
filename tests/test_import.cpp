// The copy from the former desktop database (a SQLite file behind the data
// source "Tabel" of a test-only ODBC ini; the target "Tabel_PgSQL" is this
// test's database), the schema touch-up and how a maintainer reaches them.
#include "app/startup.h"
#include "data/datamodule.h"
#include "data/dberror.h"
#include "fixtures.h"
#include "import/importwindow.h"
#include "import/legacyimport.h"
#include "journal/journalwindow.h"
#include "modal.h"
#include "recording.h"
#include "testdb.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

class ImportTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_dm;
    std::unique_ptr<DataModule> m_target;

    void run(const QString &sql) { m_dm->execute("fixture", sql); }
    QString traceFile() const { return m_dir.filePath("odbc-trace.log"); }
    // The statements the driver manager has seen so far.
    QStringList tracedStatements() const
    {
        QFile f(traceFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        static const QRegularExpression sql("SQL = \\[(.*?)\\]\\[length", QRegularExpression::DotMatchesEverythingOption);
        auto it = sql.globalMatch(QString::fromUtf8(f.readAll()));
        while (it.hasNext())
            out << it.next().captured(1);
        return out;
    }
    QString rows(const QString &sql) { return rowsText(*m_dm, sql); }

    void legacy(const QStringList &statements)
    {
        QSqlDatabase db = openLegacyDatabase();
        for (const QString &s : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(s), qPrintable(s + ": " + q.lastError().text()));
        }
    }

    // The legacy tables, a few rows each.
    void makeLegacy()
    {
        QStringList days, dayCols;
        for (int d = 1; d <= 31; ++d) {
            days << QString("d%1 integer").arg(d);
            dayCols << QString("d%1").arg(d);
        }
        legacy({"drop table if exists H_TABEL", "drop table if exists IZDEL", "drop table if exists NOMENKL",
                "drop table if exists OPER", "drop table if exists VID_OPER", "drop table if exists WORKERS",
                "create table H_TABEL (id integer, w_id integer, month integer, year integer, smena integer, "
                    + days.join(", ") + ")",
                "insert into H_TABEL (id, w_id, month, year, smena, d1, d31) values (7, 2, 3, 2009, 1, 8, 11)",
                "insert into H_TABEL (id, w_id, month, year, smena, d2) values (3, 1, 3, 2009, 2, 4)",
                "create table IZDEL (id integer, marka text, nom text, massa real)",
                "insert into IZDEL values (1, 'КР-1', 'Кронштейны', 0.25)",
                "create table NOMENKL (marka text, nom text)",
                "insert into NOMENKL values ('Ветошь', 'Материалы'), ('Ящик', 'Тара')",
                "create table OPER (id integer, vid integer, naimen integer, cena real, i_id integer)",
                "insert into OPER values (40, 5, 0, 1.75, 1), (12, 6, 1, 0.5, 1)",
                "create table VID_OPER (id integer, vid text)",
                "insert into VID_OPER values (5, 'Резка'), (6, 'Гибка')",
                "create table WORKERS (id integer, fio text, addr text)",
                "insert into WORKERS values (9, 'О''Нил Ирина', 'ул. Заводская, 1'), (4, 'Зуев Олег', null)"});
    }

    // Every target's rows, for comparing before and after.
    QString snapshot()
    {
        QString out;
        for (const char *t : {"h_tabel", "nomenkl", "oper", "vid_oper", "workers", "smena"})
            out += rows(QString("select * from accounts_dep.%1 order by id").arg(t)) + "\n--\n";
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The data sources must be known before the first ODBC connection
        // of the process, which reads the ini files once.
        const QString name = qEnvironmentVariable("TABEL_TEST_DB_PREFIX", "t_import");
        QFile ini(m_dir.filePath("odbc.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Tabel]\nDriver=SQLite3\nDatabase=%1\n\n"
                          "[Tabel_PgSQL]\nDriver=PostgreSQL Unicode\nServername=%2\nPort=5432\n"
                          "Database=%3\nUsername=sys\nPassword=vbtkmsa\n")
                      .arg(m_dir.filePath("legacy.db"), qEnvironmentVariable("TABEL_TEST_HOST", "127.0.0.1"), name)
                      .toUtf8());
        ini.close();
        qputenv("ODBCINI", m_dir.filePath("odbc.ini").toLocal8Bit());
        // The drivers as the system registers them, and the driver manager's
        // trace of every statement sent, to see what the legacy source is
        // asked.
        QFile system("/etc/odbcinst.ini");
        QVERIFY(system.open(QIODevice::ReadOnly));
        QFile drivers(m_dir.filePath("odbcinst.ini"));
        QVERIFY(drivers.open(QIODevice::WriteOnly));
        drivers.write(system.readAll());
        drivers.write(QString("\n[ODBC]\nTrace=Yes\nTraceFile=%1\n").arg(traceFile()).toUtf8());
        drivers.close();
        qputenv("ODBCSYSINI", m_dir.path().toLocal8Bit());
        m_db = std::make_unique<TestDatabase>(name);
        // The target server reads bare dates month first unless told.
        maintenance(QString("alter database %1 set DateStyle to 'ISO, MDY'").arg(m_db->name()));
        m_dm = m_db->connect("import-main");
        m_target = std::make_unique<DataModule>(QLatin1String(targetConnectionName));
        m_target->open(QLatin1String(targetSource));
    }
    void cleanupTestCase()
    {
        m_target.reset();
        m_dm.reset();
        m_db.reset();
    }

    void init()
    {
        loadShop(*m_dm);
        makeLegacy();
        run("truncate accounts_dep.workers, accounts_dep.nomenkl");
        // Rows the import keeps (id 0 or less) and rows it replaces.
        run("insert into accounts_dep.workers(id, fio) values (0, 'нулевой'), (-1, 'служебный'), (50, 'старый')");
        run("insert into accounts_dep.vid_oper(id, vid) values (0, 'Без вида')");
        run("insert into accounts_dep.h_tabel(id, w_id, smena, i_type, month, year, d5) values (100, 1, 1, 0, 1, 2026, 8)");
        addEntry(*m_dm, {.worker = 1, .date = QDate(2026, 3, 2), .hours = 6, .quantity = 12});
        // What a copy through the legacy columns would lose: the bonus, the
        // links to other systems' documents, a fractional quantity.
        run("update accounts_dep.smena set vvod = '2026-03-04 09:05:07', kol_vo = 12.5, prize = 5, "
            "id_doc = 77, id_doc_item = 78, f_gds_qty_use = 1.5, id_gds_use = 79, id_cons_use = 80");
    }

    void copiesEveryTable()
    {
        const QString journalBefore = rows("select * from accounts_dep.smena order by id");
        QStringList progress;
        LegacyImport import(*m_dm, *m_target, openLegacyDatabase());
        const QVector<ImportedTable> done = import.run(
            [&](const QString &t, int n, int total) { progress << QString("%1 %2/%3").arg(t).arg(n).arg(total); });

        QCOMPARE(rows("select id, w_id, month, year, smena, d1, d2, d31 from accounts_dep.h_tabel order by id"),
                 QString("3,1,3,2009,2,NULL,4,NULL\n7,2,3,2009,1,8,NULL,11"));
        QCOMPARE(rows("select id, vid, naimen, cena, i_id from accounts_dep.oper order by id"),
                 QString("12,6,1,0.5,1\n40,5,0,1.75,1"));
        QCOMPARE(rows("select id, vid from accounts_dep.vid_oper order by id"), QString("0,Без вида\n5,Резка\n6,Гибка"));
        QCOMPARE(rows("select id, fio, addr from accounts_dep.workers order by id"),
                 QString("-1,служебный,NULL\n0,нулевой,NULL\n4,Зуев Олег,NULL\n9,О'Нил Ирина,ул. Заводская, 1"));
        QCOMPARE(rows("select marka, nom from accounts_dep.nomenkl order by id"), QString("Ветошь,Материалы\nЯщик,Тара"));
        // The journal would be copied onto itself: it stays as it is.
        QCOMPARE(rows("select * from accounts_dep.smena order by id"), journalBefore);
        // The products are the goods register's view: left alone.
        QCOMPARE(done.size(), 7);
        QCOMPARE(done[1].target, QString("accounts_dep.izdel"));
        QVERIFY(!done[1].skipped.isEmpty());
        QCOMPARE(done[0].rows, 2);
        QCOMPARE(done[6].target, QString("accounts_dep.smena"));
        QCOMPARE(done[6].rows, 0);
        QVERIFY(!done[6].skipped.isEmpty());
        QVERIFY(progress.contains("accounts_dep.workers 2/2"));
        const QString summary = importSummary(done);
        QVERIFY2(summary.contains("accounts_dep.oper: 2")
                     && summary.contains("accounts_dep.smena: источник и назначение — одна и та же таблица"),
                 qPrintable(summary));

        // New rows get ids past the legacy ones.
        const int worker = m_dm->select("t", "insert into accounts_dep.workers(fio) values ('новый') returning id")
                               .value(0, "id").toInt();
        QCOMPARE(worker, 10);
        const int oper = m_dm->select("t", "insert into accounts_dep.oper(vid, naimen, i_id) values (5, 0, 1) returning id")
                             .value(0, "id").toInt();
        // The shop's operations had taken ids up to 100: those are not
        // handed out again.
        QCOMPARE(oper, 101);
    }

    // The legacy source is asked plain selects, as the driver for an
    // original desktop database file knows no ORDER BY; the rows still go
    // in by id (stored, they come 7, 3 and 40, 12).
    void legacySourceGetsPlainSelects()
    {
        LegacyImport import(*m_dm, *m_target, openLegacyDatabase());
        import.run();
        static const QRegularExpression legacyRead("\\bfrom (H_TABEL|IZDEL|NOMENKL|OPER|VID_OPER|WORKERS)\\b");
        QStringList reads;
        for (const QString &statement : tracedStatements())
            if (legacyRead.match(statement).hasMatch())
                reads << statement;
        QVERIFY2(reads.size() >= 5, qPrintable(reads.join('\n')));
        for (const QString &statement : reads)
            QVERIFY2(!statement.contains("order by", Qt::CaseInsensitive), qPrintable(statement));
        QCOMPARE(rows("select string_agg(id::text, ',' order by ctid) from accounts_dep.h_tabel where id > 0"),
                 QString("3,7"));
        QCOMPARE(rows("select string_agg(id::text, ',' order by ctid) from accounts_dep.oper where id > 0"),
                 QString("12,40"));
    }

    // After the copy new rows get ids past the copied ones, but a sequence
    // never moves back (ids of rows deleted before are not handed out
    // again) nor below its minimum.
    void sequencesOnlyMoveOn_data()
    {
        QTest::addColumn<QStringList>("legacySql");
        QTest::addColumn<QStringList>("targetSql");
        QTest::addColumn<int>("nextId");
        QTest::newRow("moved past the copied ids")
            << QStringList() << QStringList{"select setval('accounts_dep.workers_id_seq', 3)"} << 10;
        QTest::newRow("beyond them already: stays")
            << QStringList() << QStringList{"select setval('accounts_dep.workers_id_seq', 60)"} << 61;
        QTest::newRow("nothing copied, only a negative id left")
            << QStringList{"delete from WORKERS"}
            << QStringList{"delete from accounts_dep.workers where id = 0",
                           "select setval('accounts_dep.workers_id_seq', 1, false)"}
            << 1;
    }
    void sequencesOnlyMoveOn()
    {
        QFETCH(QStringList, legacySql);
        QFETCH(QStringList, targetSql);
        QFETCH(int, nextId);
        legacy(legacySql);
        for (const QString &sql : targetSql)
            m_dm->select("fixture", sql);
        LegacyImport import(*m_dm, *m_target, openLegacyDatabase());
        QString failed;
        try {
            import.run();
        } catch (const DbError &e) {
            failed = e.text();
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(m_dm->select("t", "insert into accounts_dep.workers(fio) values ('новый') returning id")
                     .value(0, "id").toInt(),
                 nextId);
    }

    // The journal is copied when the target is another database, and left
    // as it is when the target is the program's own (copiesEveryTable).
    void journalCopiedIntoAnotherDatabase()
    {
        TestDatabase other(m_db->name() + "_other");
        auto target = other.connect("import-other");
        LegacyImport import(*m_dm, *target, openLegacyDatabase());
        const QVector<ImportedTable> done = import.run();
        QCOMPARE(done[6].target, QString("accounts_dep.smena"));
        QVERIFY(done[6].skipped.isEmpty());
        QCOMPARE(done[6].rows, 1);
        QCOMPARE(rowsText(*target, "select w_id, to_char(data, 'DD.MM.YYYY') from accounts_dep.smena"),
                 QString("1,02.03.2026"));
    }

    // Where the products are the goods register's view, copied operations
    // may name legacy products the register does not hold: the summary
    // counts them and lists up to 20 marks.
    void operationsWithoutProduct()
    {
        QStringList sql{"delete from OPER", "delete from IZDEL",
                        "insert into IZDEL values (1000, 'КР-1000', 'Кронштейны', 0.25)",
                        "insert into OPER values (300, 5, 0, 1, 501)"};
        for (int i = 0; i < 25; ++i)
            sql << QString("insert into OPER values (%1, 5, 0, 1, %2)").arg(200 + i).arg(1000 + i);
        // A second operation of a listed product adds no mark.
        sql << "insert into OPER values (299, 6, 0, 1, 1000)";
        legacy(sql);
        LegacyImport import(*m_dm, *m_target, openLegacyDatabase());
        const QVector<ImportedTable> done = import.run();
        QCOMPARE(done[3].target, QString("accounts_dep.oper"));
        QCOMPARE(done[3].rows, 27);
        QCOMPARE(done[3].orphans, 26);
        QCOMPARE(done[3].orphanMarks.size(), 20);
        QCOMPARE(done[3].orphanMarks.mid(0, 3), (QStringList{"КР-1000", "id 1001", "id 1002"}));
        const QString summary = importSummary(done);
        QVERIFY2(summary.contains("accounts_dep.oper: 27\n  из них не находят изделия в справочнике: 26 "
                                  "(КР-1000, id 1001, id 1002,")
                     && summary.contains("id 1019 и ещё 5)"),
                 qPrintable(summary));
        // The other tables say nothing of the kind.
        QCOMPARE(summary.count("не находят изделия"), 1);
    }

    // Any failure leaves every table as it was and names table and row.
    void failureChangesNothing_data()
    {
        QTest::addColumn<QStringList>("legacySql");
        QTest::addColumn<QString>("where");
        QTest::newRow("no number where one belongs")
            << QStringList{"drop table OPER", "create table OPER (id integer, vid text, naimen integer, "
                                              "cena real, i_id integer)",
                           "insert into OPER values (12, '6', 1, 0.5, 1), (13, 'пять', 0, 1, 1)"}
            << "accounts_dep.oper, строка 2 (id 13)";
        QTest::newRow("refused by the server")
            << QStringList{"insert into WORKERS values (5, replace(hex(zeroblob(300)), '0', 'ж'), null)"}
            << "accounts_dep.workers, строка 2 (id 5)";
        QTest::newRow("missing legacy table") << QStringList{"drop table VID_OPER"} << "VID_OPER";
    }
    void failureChangesNothing()
    {
        QFETCH(QStringList, legacySql);
        QFETCH(QString, where);
        legacy(legacySql);
        const QString before = snapshot();
        LegacyImport import(*m_dm, *m_target, openLegacyDatabase());
        QString message;
        try {
            import.run();
        } catch (const DbError &e) {
            message = e.text();
        }
        QVERIFY2(message.startsWith("Импорт прерван, данные не изменены.") && message.contains(where),
                 qPrintable(message));
        QCOMPARE(snapshot(), before);
    }

    void windowTellsTheOutcome()
    {
        ImportWindow w(*m_dm);
        auto box = answerNextBox(QMessageBox::Ok);
        w.runImport();
        QVERIFY(box->seen);
        QCOMPARE(box->title, QString("Импорт"));
        QVERIFY2(box->text.contains("accounts_dep.workers: 2"), qPrintable(box->text));
        QVERIFY(!w.isVisible());
    }

    // The touch-up: statements each on their own, failures silent; twice
    // in a row, and on a database without the products view.
    void schemaTouchUp()
    {
        RecordingNotifier notes;
        auto columns = [&] {
            return rows("select table_name || '.' || column_name from information_schema.columns where "
                        "table_schema = 'accounts_dep' and column_name in ('i_night', 'i_holiday') "
                        "order by 1");
        };
        const QString all = "fatigue.i_holiday\nfatigue.i_night\nh_tabel.i_night";
        touchUpSchema(*m_dm);
        touchUpSchema(*m_dm);
        QCOMPARE(columns(), all);
        QCOMPARE(rows("select count(*) from pg_views where schemaname = 'accounts_dep' and viewname = 'izdel'"),
                 QString("1"));

        run("drop view accounts_dep.izdel");
        run("alter table accounts_dep.fatigue drop column i_holiday, drop column i_night");
        run("alter table accounts_dep.h_tabel drop column i_night");
        touchUpSchema(*m_dm);
        QCOMPARE(columns(), all);
        // Put the view back for the other tests.
        run(touchUpStatements().first().section('\n', 1));
    }

    void maintenanceSwitchShowsTheCommands_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("visible");
        QTest::newRow("ordinary start") << QStringList() << false;
        QTest::newRow("maintenance") << QStringList{"--maintenance"} << true;
    }
    void maintenanceSwitchShowsTheCommands()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, visible);
        Startup startup({20240216, 79175});
        QVERIFY(startup.start(QStringList{m_db->name(), qEnvironmentVariable("TABEL_TEST_HOST", "127.0.0.1")} + extra));
        QCOMPARE(startup.journal().menuAction("actImport")->isVisible(), visible);
        QCOMPARE(startup.journal().menuAction("actSchema")->isVisible(), visible);
        // The switch is no database name.
        QCOMPARE(startup.data().control("select current_database() as d").value(0, "d").toString(), m_db->name());
        clearQuitRequest();
    }
};

} // namespace

QTEST_MAIN(ImportTest)
#include "test_import.moc"
