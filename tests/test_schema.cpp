// db/schema.sql on a server it shares with the plant's other systems:
// loaded into an empty database, and into one where the plant's tables and
// domains exist already. It sets nothing for the whole database, leaves
// what exists as it is, and a second run changes nothing.
#include "app/connection.h"
#include "data/datamodule.h"
#include "testdb.h"

#include <QProcess>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

QString host()
{
    return qEnvironmentVariable("TABEL_TEST_HOST", QStringLiteral("127.0.0.1"));
}

// Runs psql on the database; its error output, empty on success.
QString psql(const QString &db, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", "vbtkmsa");
    p.setProcessEnvironment(env);
    p.start("psql", QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", host(), "-U", "sys", "-d", db} + args);
    if (!p.waitForFinished(60000))
        return "psql did not finish";
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return p.exitCode() == 0 ? QString() : (err.isEmpty() ? QString("psql failed") : err);
}

QString loadSchema(const QString &db)
{
    return psql(db, {"-f", QStringLiteral(TABEL_SCHEMA_SQL)});
}

class SchemaTest : public QObject
{
    Q_OBJECT
    QString m_name = qEnvironmentVariable("TABEL_TEST_DB_PREFIX", "t_schema");

    // What the script could touch outside accounts_dep: the relations with
    // their owners of sequences, the indexes with their definitions, the
    // types of public.
    QString shared(DataModule &dm)
    {
        const RowSet rows = dm.control(
            "select string_agg(line, '|' order by line) as all from ("
            " select n.nspname || '.' || c.relname || ' ' || c.relkind::text || coalesce(' owned by ' || "
            "  (select t.relname || '.' || a.attname from pg_depend d join pg_class t on t.oid = d.refobjid "
            "   join pg_attribute a on a.attrelid = t.oid and a.attnum = d.refobjsubid "
            "   where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype in ('a', 'i') "
            "   and d.refobjsubid > 0 limit 1), '') as line"
            " from pg_class c join pg_namespace n on n.oid = c.relnamespace"
            " where n.nspname in ('public', 'cmn_contractor', 'cmn_classifier', 'cmn_gds_and_srv', "
            "  'cmn_department', 'hrms_staffpos', 'adm_role')"
            " union all select indexdef from pg_indexes where schemaname in ('public', 'cmn_contractor', "
            "  'cmn_classifier', 'cmn_gds_and_srv', 'cmn_department', 'hrms_staffpos', 'adm_role')"
            " union all select 'type ' || t.typname || ' ' || format_type(t.typbasetype, t.typtypmod) "
            "  from pg_type t where t.typnamespace = 'public'::regnamespace and t.typtype = 'd') s");
        return rows.value(0, "all").toString();
    }
    // Everything the script makes, accounts_dep included, for comparing
    // one run with the next.
    QString everything(DataModule &dm)
    {
        return dm.control("select string_agg(n.nspname || '.' || c.relname || ' ' || c.relkind::text || ' ' || "
                          "c.oid::text, '|' order by n.nspname, c.relname) as all from pg_class c join pg_namespace n on "
                          "n.oid = c.relnamespace where n.nspname not in ('pg_catalog', "
                          "'information_schema', 'pg_toast')")
                   .value(0, "all")
            .toString()
            + dm.control("select string_agg(d::text, ',') as all from accounts_dep.ver d").value(0, "all").toString();
    }
    int databaseSettings(DataModule &dm)
    {
        return dm.control("select count(*) as n from pg_db_role_setting where setdatabase = "
                          "(select oid from pg_database where datname = current_database())")
            .value(0, "n")
            .toInt();
    }

private Q_SLOTS:
    void init()
    {
        maintenance(QString("drop database if exists %1 with (force)").arg(m_name));
        maintenance(QString("create database %1 template template0").arg(m_name));
    }
    void cleanupTestCase() { maintenance(QString("drop database if exists %1 with (force)").arg(m_name)); }

    // On an empty database: everything is made; a second run changes
    // nothing, and no setting is left on the database.
    void emptyDatabaseTwice()
    {
        QCOMPARE(loadSchema(m_name), QString());
        DataModule dm("schema-empty");
        dm.open(tabel::connectionString(m_name, host()));
        QCOMPARE(databaseSettings(dm), 0);
        const QString first = everything(dm);
        QVERIFY(first.contains("cmn_contractor.person_s_code_number_idx i"));
        QVERIFY(first.contains("accounts_dep.smena r"));
        QCOMPARE(loadSchema(m_name), QString());
        QCOMPARE(everything(dm), first);
    }

    // On the plant's database, whose tables and domains are its own: they
    // stay exactly as they were; only accounts_dep is added.
    void plantDatabaseKeepsItsObjects()
    {
        const QString plant =
            "create domain public.t_id as numeric(18,0);"
            "create schema cmn_contractor; create schema cmn_classifier; create schema cmn_gds_and_srv;"
            "create sequence cmn_contractor.person_id_seq;"
            "create sequence cmn_contractor.person_seq;"
            "create table cmn_contractor.person (id numeric(18,0) primary key default "
            " nextval('cmn_contractor.person_seq'), s_caption varchar(254), s_code text, s_extra text);"
            "alter sequence cmn_contractor.person_seq owned by cmn_contractor.person.id;"
            "create table cmn_classifier.item (id numeric(18,0) primary key, id_level integer, "
            " s_caption varchar(255));"
            "create table cmn_gds_and_srv.gds_and_srv (id numeric(18,0) primary key, s_caption "
            " varchar(254), s_description varchar(4000), id_msm_bs numeric(18,0), massa numeric, "
            " id_class_item numeric(18,0));";
        QCOMPARE(psql(m_name, {"-c", plant}), QString());
        DataModule dm("schema-plant");
        dm.open(tabel::connectionString(m_name, host()));
        const QString before = shared(dm);
        QCOMPARE(loadSchema(m_name), QString());
        const QString after = shared(dm);
        // The plant's objects are all there as they were; what was added
        // is only what was missing: t_integer and the tables of the
        // schemas the plant did not have.
        for (const QString &line : before.split('|'))
            QVERIFY2(after.split('|').contains(line), qPrintable(line + "\n--- after ---\n" + after.split('|').join('\n')));
        for (const QString &line : after.split('|')) {
            if (before.split('|').contains(line))
                continue;
            QVERIFY2(!line.contains("cmn_contractor.") && !line.contains("cmn_classifier.")
                         && !line.contains("cmn_gds_and_srv.") && !line.contains("type t_id"),
                     qPrintable(line));
        }
        QVERIFY(after.contains("type t_integer integer"));
        QVERIFY(after.contains("type t_id numeric(18,0)"));
        QCOMPARE(databaseSettings(dm), 0);
        QCOMPARE(dm.control("select count(*) as n from accounts_dep.ver").value(0, "n").toInt(), 1);
        // And again: nothing more.
        const QString once = everything(dm);
        QCOMPARE(loadSchema(m_name), QString());
        QCOMPARE(everything(dm), once);
    }
};

} // namespace

QTEST_MAIN(SchemaTest)
#include "test_schema.moc"
