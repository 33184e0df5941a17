// Value-writing rules, connection string, stamp order and role words:
// rules that need neither a database nor a window.
#include "app/connection.h"
#include "app/controlnames.h"
#include "app/roles.h"
#include "app/versiongate.h"
#include "data/display.h"
#include "data/rowfilter.h"
#include "data/sharedqueries.h"
#include "data/sqltext.h"

#include <QLocale>
#include <limits>
#include <stdexcept>
#include <QtTest>

using namespace tabel;

// Each `_data` slot supplies rows that QtTest feeds one by one to the slot of the same name
// without the suffix. Slots that change the global default locale set it back to C at the end, so
// later slots start from the C locale.
class SqlTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected texts keep at most four decimals and round a tie to the even digit, judged on
    // the decimal digits as written. For example, 0.00305 gives 0.003 even though its nearest
    // double lies slightly above the tie.
    void price_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 1.03125 cut after 1.0312 leaves exactly 5, and 2 is already even, so it stays 1.0312.
        // 1.03135 has odd 3, so it moves up to 1.0314.
        QTest::newRow("tie goes to even (down)") << 1.03125 << "1.0312";
        QTest::newRow("tie goes to even (up)") << 1.03135 << "1.0314";
        // Any digit past the tie breaks it, so 1.031251 rounds up regardless of evenness.
        QTest::newRow("above the tie") << 1.031251 << "1.0313";
        // Ties whose nearest double lies on the other side of the decimal tie.
        QTest::newRow("tie to even, double above") << 0.01075 << "0.0108";
        QTest::newRow("tie to even zero, double above") << 0.00305 << "0.003";
        // 9.99995 rounds to 10.0000, the carry runs through all four nines, and the trailing zeros
        // and the point are dropped.
        QTest::newRow("carry through nines") << 9.99995 << "10";
        QTest::newRow("negative tie") << -1.03125 << "-1.0312";
        QTest::newRow("whole") << 24.0 << "24";
        // Both products are computed in double, so the expected text shows that no binary remnant
        // reaches the output.
        QTest::newRow("three times base") << 12.5 * 3 << "37.5";
        QTest::newRow("night factor") << 10 * 1.2 << "12";
        // Large and small values must come out in plain positional form, never in scientific
        // notation such as 1e-04.
        QTest::newRow("large, no exponent") << 1234567.0 << "1234567";
        QTest::newRow("small, no exponent") << 0.0001 << "0.0001";
        QTest::newRow("zero") << 0.0 << "0";
        // 0.00001 is below half of 0.0001, so it rounds to 0 rather than to a negative-zero or
        // exponent form.
        QTest::newRow("tiny rounds to zero") << 0.00001 << "0";
    }
    void price()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // A workstation whose decimal separator is a comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(sql::price(value), text);
        QLocale::setDefault(QLocale::c());
    }

    // The date literals must come out identically under three locales, with day and month
    // zero-padded: 5 March gives 05.03.2026.
    void datesIgnoreTheLocale()
    {
        const QDate d(2026, 3, 5);
        for (auto lang : {QLocale::English, QLocale::Russian, QLocale::German}) {
            QLocale::setDefault(QLocale(lang));
            QCOMPARE(sql::date(d), QStringLiteral("to_date('05.03.2026', 'DD.MM.YYYY')"));
            QCOMPARE(sql::dateTimeFormat(d),
                     QStringLiteral("to_date('05.03.2026', 'DD.MM.YYYY HH24:MI:SS')"));
            QCOMPARE(sql::dateText(d), QStringLiteral("'05.03.2026'"));
        }
        QLocale::setDefault(QLocale::c());
    }

    // Display text, unlike SQL text, takes the decimal separator from the default locale, uses no
    // digit grouping and drops trailing zeros.
    void displayFollowsTheWorkstation_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("point locale") << "en_US" << 2218.86 << "2218.86";
        QTest::newRow("comma locale, no grouping") << "ru_RU" << 2218.86 << "2218,86";
        QTest::newRow("whole") << "ru_RU" << 1440.0 << "1440";
        QTest::newRow("no trailing zeros") << "de_DE" << 1.5 << "1,5";
        QTest::newRow("zero") << "ru_RU" << 0.0 << "0";
        // 1/24 is 0.041666… and is shown to 15 significant digits, giving 0,0416666666666667.
        QTest::newRow("a stored factor 1/24") << "ru_RU" << 1.0 / 24 << "0,0416666666666667";
        // 0.1 + 0.2 is 0.30000000000000004 in double. Cut to 15 significant digits it is 0,3.
        QTest::newRow("binary noise of a sum") << "ru_RU" << 0.1 + 0.2 << "0,3";
        QTest::newRow("negative") << "ru_RU" << -80.85 << "-80,85";
    }
    void displayFollowsTheWorkstation()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(display::number(value), text);
        // The QVariant overload must agree with the plain number overload for the same double.
        QCOMPARE(display::value(QVariant(value)), text);
        QLocale::setDefault(QLocale::c());
        // After the locale is back to C, a date still displays as dd.MM.yyyy, so date display does
        // not follow the locale.
        QCOMPARE(display::value(QDate(2026, 3, 5)), QStringLiteral("05.03.2026"));
    }

    // A literal is the text wrapped in single quotes with each inner apostrophe doubled. An empty
    // text becomes two quotes.
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "Резка" << "'Резка'";
        QTest::newRow("apostrophe") << "О'Нил" << "'О''Нил'";
        // The apostrophe that would close the literal is doubled, so the rest stays inside the
        // string.
        QTest::newRow("injection") << "x'); drop table t; --" << "'x''); drop table t; --'";
        QTest::newRow("empty") << "" << "''";
    }
    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(sql::quoted(text), literal);
    }

    // Parameters written into a statement so that several can share one
    // trip: each placeholder becomes the literal of its value, what only
    // looks like a placeholder stays as it is.
    void placeholdersWritten_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("written");
        // "none" holds a null int, not a missing key. "big" is larger than 2^53, so any pass
        // through double would change its last digits.
        const QVariantMap v{{"id", 7},
                            {"big", QVariant::fromValue(qlonglong(900719925474099313))},
                            {"ok", QStringLiteral("ta")},
                            {"name", QStringLiteral("О'Нил")},
                            {"data", QDate(2026, 3, 5)},
                            {"dt", QDateTime(QDate(2026, 3, 5), QTime(7, 30))},
                            {"cena", 0.45},
                            {"minus", -1.5},
                            {"d_date1", QDate(2026, 4, 1)},
                            {"d_date10", QDate(2026, 5, 1)},
                            {"none", QVariant(QMetaType::fromType<int>())}};
        // Integers are written bare, texts quoted, dates as an ISO text cast to date, date-times
        // with milliseconds cast to timestamp, and decimals with a point.
        QTest::newRow("numbers, text, dates")
            << "select * from t where id=:id and ok<>:ok and data=:data and vvod<:dt and cena=:cena and i=:big"
            << v
            << "select * from t where id=7 and ok<>'ta' and data='2026-03-05'::date and "
               "vvod<'2026-03-05 07:30:00.000'::timestamp and cena=0.45 and i=900719925474099313";
        QTest::newRow("an apostrophe doubled") << "select :name" << v << "select 'О''Нил'";
        // A cast written right after a placeholder is kept after the literal. A `::` with no
        // placeholder before it, as in s_code::t_id, is never read as one.
        QTest::newRow("a cast after a placeholder, a cast alone")
            << "select :data::date - 1, s_code::t_id" << v << "select '2026-03-05'::date::date - 1, s_code::t_id";
        // A negative value is wrapped in parentheses, because x--1.5 would start an SQL line
        // comment.
        QTest::newRow("a negative number after a minus") << "select x-:minus" << v << "select x-(-1.5)";
        // The longest name wins, so :d_date10 is not read as :d_date1 followed by a 0, whatever
        // the order in the text.
        QTest::newRow("names that start alike") << "select :d_date10, :d_date1" << v
                                                << "select '2026-05-01'::date, '2026-04-01'::date";
        QTest::newRow("the same placeholder twice") << "select :id + :id" << v << "select 7 + 7";
        // A null value and a name absent from the map both become NULL rather than an error.
        QTest::newRow("NULL, given or never given") << "select :none, :missing" << v << "select NULL, NULL";
        QTest::newRow("not placeholders: in a text, a quoted name, comments")
            << "select ':id', \"a:id\", x -- :id\n/* :id */ , :id" << v
            << "select ':id', \"a:id\", x -- :id\n/* :id */ , 7";
    }
    void placeholdersWritten()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantMap, values);
        QFETCH(QString, written);
        // sql::bound takes a std::map here, so the QVariantMap row is copied key by key.
        std::map<QString, QVariant> params;
        for (auto it = values.begin(); it != values.end(); ++it)
            params[it.key()] = it.value();
        QCOMPARE(sql::bound(sql, params), written);
    }

    // A value no literal can carry is refused, not cut short.
    void placeholderValuesRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        // A NUL character cannot appear inside a literal, so the whole text is refused rather than
        // cut at the NUL.
        QTest::newRow("a text with a NUL") << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        QTest::newRow("an infinite number") << QVariant(std::numeric_limits<double>::infinity());
        // Year 10000 needs five digits, so it has no literal in the written form.
        QTest::newRow("a date beyond the year 9999") << QVariant(QDate(10000, 1, 1));
    }
    void placeholderValuesRefused()
    {
        QFETCH(QVariant, value);
        // Refusal must surface as std::invalid_argument. Any other exception type, or none, fails
        // the row.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sql::bound("select :v", {{"v", value}}));
    }

    // A statement kept prepared: its placeholders numbered in the order
    // they first appear, a name used twice keeping its number, and what only
    // looks like a placeholder left alone.
    void placeholdersNumbered()
    {
        // The three :id placeholders outside quotes and comments all become $1, and names holds
        // each name once, in order. The number of a placeholder is its position in names plus one.
        const sql::Numbered n = sql::numbered(
            "select ':id', \"a:id\", x::date -- :id\n/* :id */ from t where id=:id and d>=:date1 and d<:date2 "
            "and w<>:id");
        QCOMPARE(n.text, QStringLiteral("select ':id', \"a:id\", x::date -- :id\n/* :id */ from t where id=$1 and "
                                        "d>=$2 and d<$3 and w<>$1"));
        QCOMPARE(n.names, (QStringList{"id", "date1", "date2"}));
    }

    // rewriteSeparator replaces the first comma with the separator. Only when there is no comma
    // does it replace the first point, and an empty separator simply deletes that character.
    void separatorRewrite_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("result");
        QTest::newRow("comma to point") << "12,5" << "." << "12.5";
        QTest::newRow("point stays point") << "12.5" << "." << "12.5";
        QTest::newRow("point to comma") << "12.5" << "," << "12,5";
        QTest::newRow("whole number") << "12" << "," << "12";
        QTest::newRow("first comma only") << "1,2,3" << "." << "1.2,3";
        // A comma is present, so it alone is replaced and the point before it stays, giving 1.2.3.
        QTest::newRow("comma wins over point") << "1.2,3" << "." << "1.2.3";
        QTest::newRow("empty separator") << "12,5" << "" << "125";
    }
    void separatorRewrite()
    {
        QFETCH(QString, number);
        QFETCH(QString, separator);
        QFETCH(QString, result);
        QCOMPARE(sql::rewriteSeparator(number, separator), result);
    }

    // The first argument is the database and the second the server. Both are taken only when a
    // non-empty server is given; otherwise both fall back to the defaults together.
    void connectionString_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::newRow("none") << QStringList{} << "factorydb" << "127.0.0.1";
        QTest::newRow("database only") << QStringList{"db"} << "factorydb" << "127.0.0.1";
        QTest::newRow("empty server") << QStringList{"db", ""} << "factorydb" << "127.0.0.1";
        QTest::newRow("both") << QStringList{"db", "srv1"} << "db" << "srv1";
        // Arguments after the second are ignored.
        QTest::newRow("extra ignored") << QStringList{"db", "10.0.0.5", "x"} << "db" << "10.0.0.5";
    }
    void connectionString()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, database);
        QFETCH(QString, server);
        // The whole string is compared, so every fixed option and its order is pinned. Only
        // DATABASE and SERVER vary.
        QCOMPARE(connectionStringFromArguments(args),
                 QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=%1;SERVER=%2;PORT=5432;UID=sys;PWD=vbtkmsa;"
                                "SSLmode=allow;ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;"
                                "ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
                                "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;"
                                "BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
                                "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;"
                                "D6=-101;OptionalErrors=0;XaOpt=1")
                     .arg(database, server));
    }

    void stampOrder_data()
    {
        // d is a date written as yyyymmdd and t is seconds since midnight, so 79175 is 21·3600 +
        // 59·60 + 35.
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("t");
        QTest::addColumn<int>("order");
        // The program: 16 February 2024, 21:59:35.
        QTest::newRow("equal") << 20240216 << 79175 << int(StampOrder::Equal);
        QTest::newRow("record one second newer") << 20240216 << 79176 << int(StampOrder::RecordNewer);
        QTest::newRow("record one second older") << 20240216 << 79174 << int(StampOrder::RecordOlder);
        // The date is compared first. 15 February is older even with 86000 seconds, later than the
        // stamp's 79175.
        QTest::newRow("older date, later time") << 20240215 << 86000 << int(StampOrder::RecordOlder);
        QTest::newRow("newer date, earlier time") << 20240217 << 0 << int(StampOrder::RecordNewer);
    }
    void stampOrder()
    {
        QFETCH(int, d);
        QFETCH(int, t);
        QFETCH(int, order);
        // The record stamp (d, t) is compared with the fixed build stamp, and the result says
        // whether the record is newer or older than the program.
        QCOMPARE(int(compareStamp(d, t, BuildStamp{20240216, 79175})), order);
    }

    void loginCaptionShowsStamp()
    {
        // The caption shows the stamp as the date and the seconds joined by a point.
        QCOMPARE(loginCaption(BuildStamp{20240216, 79175}),
                 QStringLiteral("Авторизация (build: 20240216.79175)"));
    }

    // A word is matched exactly and case-sensitively after blanks around it are trimmed. Two
    // different codes both give full access, and anything else gives Role::None.
    void roleWords_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("role");
        QTest::newRow("reporting") << "vantor" << int(Role::Reporting);
        QTest::newRow("data entry") << "gildrew" << int(Role::DataEntry);
        QTest::newRow("acceptance") << "pomek" << int(Role::Acceptance);
        QTest::newRow("full access code") << "61730482" << int(Role::FullAccess);
        QTest::newRow("short full access code") << "5283" << int(Role::FullAccess);
        QTest::newRow("blanks around") << "  61730482 " << int(Role::FullAccess);
        QTest::newRow("capitals") << "VANTOR" << int(Role::None);
        QTest::newRow("empty") << "" << int(Role::None);
        QTest::newRow("blanks only") << "   " << int(Role::None);
        // A blank inside the word is not trimmed, so the word no longer matches.
        QTest::newRow("inner blank") << "van tor" << int(Role::None);
    }
    void roleWords()
    {
        QFETCH(QString, typed);
        QFETCH(int, role);
        QCOMPARE(int(roleForWord(typed)), role);
    }

    // begins selects a prefix match and anywhere a substring match. Both ignore letter case,
    // Cyrillic included, and treat % and the apostrophe as plain characters.
    void searchFilters_data()
    {
        QTest::addColumn<bool>("anywhere");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("kept");
        const bool begins = false, anywhere = true;
        QTest::newRow("empty: off") << begins << "" << QStringList{};
        QTest::newRow("beginning, any case") << begins << "ива" << QStringList{"Иванов И.И.", "иванова"};
        // "нов" occurs only inside the names, so a prefix match keeps nothing even though the same
        // text matches anywhere.
        QTest::newRow("beginning only") << begins << "нов" << QStringList{};
        QTest::newRow("anywhere") << anywhere << "нов" << QStringList{"Иванов И.И.", "иванова"};
        QTest::newRow("blanks only: off") << anywhere << "  " << QStringList{};
        QTest::newRow("wildcards are letters") << begins << "%" << QStringList{"%скидка"};
        QTest::newRow("apostrophe") << anywhere << "'н" << QStringList{"О'Нил"};
    }
    void searchFilters()
    {
        QFETCH(bool, anywhere);
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        RowSet rows;
        rows.columns = {"FIO"};
        for (const char *name : {"Иванов И.И.", "иванова", "О'Нил", "%скидка", "Петров"})
            rows.rows.push_back({QString::fromUtf8(name)});
        // The column is declared as "FIO" but looked up as "fio", so this test relies on column
        // lookup ignoring case.
        const RowPredicate keep = anywhere ? rowfilter::contains("fio", text) : rowfilter::startsWith("fio", text);
        // Empty or blanks-only text must give an empty predicate, meaning no filter at all. The
        // "beginning only" row also expects nothing, but its text is not blank, so it is checked
        // row by row instead.
        if (kept.isEmpty() && text.trimmed().isEmpty()) {
            QVERIFY(!keep);
            return;
        }
        QStringList got;
        for (int r = 0; r < rows.size(); ++r)
            if (keep(rows, r))
                got << rows.value(r, "fio").toString();
        QCOMPARE(got, kept);
    }

    // The statements are compared character for character, double spaces included, so any change
    // to the generated SQL must be mirrored here.
    void namedStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // nmn turns the numeric naimen flag into a caption: 0 gives one label and any other value
        // gives the other.
        const QString nmn = "(SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn";
        // A register code that is no whole number matches nobody instead of
        // failing the statement.
        const QString code = "(case when s_code ~ '^[ \\t\\n\\r\\f\\v]*[-+]?0*[0-9]{1,10}[ \\t\\n\\r\\f\\v]*$' then case when "
                             "s_code::numeric between -2147483648 and 2147483647 then s_code::t_id end end)";
        const QString journalHead =
            "select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id,  smena.cena,person.s_caption fio, "
            "izdel.marka, vid_oper.vid, " + nmn + ", oper.naimen,  smena.brak, smena.kol_vo::numeric, "
            "round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, color,time, smena.ok, vvod, smena.id_doc, "
            "smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use from cmn_contractor.person person, "
            "accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper  where smena.i_id=izdel.id and "
            "smena.o_id=oper.id and (w_id=person.id or " + code + "=w_id) and  oper.vid=vid_oper.id and smena.smena=";
        // Shift 1 alone uses != and sorts by five columns. Shifts 2 to 4 use <> and sort by fio
        // only.
        QTest::newRow("Smena1") << shared::smenaSql(1)
                                << journalHead + "1 and smena.data=:data and ok!=:ok order by  fio, izdel.marka, vid_oper.vid, oper.naimen, color";
        for (int s : {2, 3, 4})
            QTest::addRow("Smena%d", s) << shared::smenaSql(s)
                                        << journalHead + QString::number(s) + " and smena.data=:data and ok<>:ok order by  fio";
        // A shift number outside 2 to 4 produces exactly the shift 1 statement.
        QTest::newRow("any other shift is shift 1") << shared::smenaSql(7) << shared::smenaSql(1);

        QStringList days;
        // Each of the 31 day columns is wrapped in coalesce(…,0), so one empty day does not make
        // the whole total NULL.
        for (int d = 1; d <= 31; ++d)
            days << QStringLiteral("coalesce(d%1,0)").arg(d);
        const QString sum = days.join('+');
        // The average price divides by the day total only when that total is non-zero; otherwise
        // it is 0. Here the code is cast to integer rather than t_id.
        QTest::newRow("H_Tabel_2")
            << shared::hTabelSql(2)
            << "select person.s_caption fio, (" + sum + ") as summ, case when (" + sum + ")=0 then 0 else "
                   "(sum(s.cena::numeric*(kol_vo-brak))/(" + sum + ")) end ::numeric(10,2) as average_price, "
                   "sum(s.cena::numeric*(kol_vo-brak))::numeric(10,2) as cena_all, h_tabel.* from accounts_dep.h_tabel, "
                   "cmn_contractor.person, accounts_dep.smena s where h_tabel.w_id="
                   "(case when person.s_code ~ '^[ \\t\\n\\r\\f\\v]*[-+]?0*[0-9]{1,10}[ \\t\\n\\r\\f\\v]*$' then case when "
                   "person.s_code::numeric between -2147483648 and 2147483647 then person.s_code::integer end end)"
                   " and h_tabel.smena=2 and month=:mnth and s.w_id = h_tabel.w_id and h_tabel.year=:yea and "
                   "s.data >=:date1 and s.data <:date2 group by person.s_caption,h_tabel.w_id,h_tabel.month,"
                   "h_tabel.year,h_tabel.smena,h_tabel.id order by fio";
        // norma counts the o_id rows of each operation and cena is the lowest price among them.
        QTest::newRow("Oper")
            << shared::operSql()
            << "select izdel.MARKA, vid_oper.VID, oper.NAIMEN, " + nmn + ", count(o_id) norma, min(price)::numeric cena, "
                   "oper.id, oper.i_id, oper.VID as oper_vid from accounts_dep.norm,accounts_dep.OPER,accounts_dep.IZDEL,"
                   "accounts_dep.VID_OPER where OPER.i_id=IZDEL.id and norm.o_id=oper.id and oper.vid=vid_oper.id group by "
                   "izdel.MARKA, vid_oper.VID, oper.NAIMEN, oper.id, oper.i_id, oper.VID order by izdel.marka, "
                   "vid_oper.vid, oper.naimen";
        QTest::newRow("Workers") << shared::workersSql() << "select * from accounts_dep.person order by fio";
        QTest::newRow("Izdel") << shared::izdelSql() << "select *  from accounts_dep.IZDEL order by marka";
        QTest::newRow("Vid_oper") << shared::vidOperSql() << "select * from accounts_dep.VID_OPER order by vid";
        QTest::newRow("Oper_del") << shared::operDelSql() << "delete from accounts_dep.oper where id=:id";
        // The acceptance toggle updates only the ok flag of the one row named by :id.
        QTest::newRow("acceptance") << shared::acceptanceToggleSql() << "update accounts_dep.smena set ok=:ok where id=:id";
    }
    void namedStatements()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // The row already holds the generated text, so the slot only compares it with the expected
        // one.
        QCOMPARE(sql, expected);
    }
};

// The test runs with a core application only, with no window, which fits rules that need neither a
// database nor a GUI.
QTEST_GUILESS_MAIN(SqlTextTest)
#include "test_sqltext.moc"
