// Product rules against a real server, without windows: statement texts,
// the editor's checks and writes, the delete's threshold, questions and
// all-or-nothing cascade.
#include "data/datamodule.h"
#include "data/dberror.h"
#include "fixtures.h"
#include "reference/products.h"
#include "testdb.h"
#include "recording.h"

#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

// The product the delete tests work on, beside the shop's two.
constexpr int kProduct = 601;
// Id of the operation row the delete tests insert for kProduct; their entries name it through
// .oper, so deleting the operations and the entries both have rows to take.
constexpr int kOperation = 61;

} // namespace

// Each slot runs on the one server connection opened in initTestCase; init loads the shop, the
// product classes and product 503, resets the separator to "." and clears the recorded notes
// before every test, so each test starts from that state whatever the previous one changed.
class ProductsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Reset before m_db in cleanupTestCase, so the connection goes before the test database it
    // points at.
    std::unique_ptr<DataModule> m_dm;
    // Receives the messages the data module would otherwise show; the save tests expect each
    // refusal as the single entry "Ошибка|" followed by the message text.
    RecordingNotifier m_notes;

    // Reads column "n" of the first row as an int, so every caller must alias its count as n.
    int count(const QString &sql)
    {
        return m_dm->control(sql).value(0, "n").toInt();
    }
    // Counted before and after a save to tell whether a row was added: one for a new product, none
    // for a change.
    int goods() { return count("select count(*) as n from cmn_gds_and_srv.gds_and_srv"); }
    // Massa is read as text so the test compares the server's own digits, e.g. "0.05" for product
    // 501 as loaded, rather than a double's rendering.
    QVariant massaOf(int id)
    {
        return m_dm->control(QStringLiteral("select massa::text as m from cmn_gds_and_srv.gds_and_srv where id=%1").arg(id))
            .value(0, "m");
    }
    // Everything that belongs to the shop's own products, which no delete
    // of another product may touch.
    QString shopState()
    {
        // Joins three counts as "operations/entries/goods" for products 501 and 502; tests take it
        // before and after a delete or a change and compare the strings, so any touch of the
        // shop's rows shows up.
        return m_dm->control("select (select count(*) from accounts_dep.oper where i_id in (501, 502)) || '/' || "
                             "(select count(*) from accounts_dep.smena where i_id in (501, 502)) || '/' || "
                             "(select count(*) from cmn_gds_and_srv.gds_and_srv where id in (501, 502)) as n")
            .value(0, "n")
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connect();
        // Set once for the whole run; every message the code under test shows is recorded in
        // m_notes instead.
        m_dm->setNotifier(&m_notes);
    }
    void init()
    {
        loadShop(*m_dm);
        addProductClasses(*m_dm);
        // The doubled apostrophes store the mark Скоба 'С'; the duplicate check with an apostrophe
        // and another letter case runs against this row.
        m_dm->execute("t", "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, id_class_item, id_msm_bs) "
                           "values (503, 'Скоба ''С''', 1, 11, 6)");
        // Separator tests change the working separator, so it goes back to "." here before each
        // test.
        m_dm->setSeparator(".");
        m_notes.shown.clear();
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Expected texts are kept character for character, spacing included, because the comparison is
    // plain string equality.
    void statementTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("operations count") << productsql::operationCount()
                                          << "select count(*) as cnt from accounts_dep.oper o where o.i_id =:id_ii";
        QTest::newRow("entries count")
            << productsql::entryCount()
            << "select count(*) as cnt from accounts_dep.smena s where s.i_id =:id_ii and s.\"data\">=:dt";
        // The delete statements carry the id inlined in the text, while the two counts take :id_ii
        // and :dt as parameters.
        QTest::newRow("delete operations") << productsql::deleteOperations(501)
                                           << "delete from accounts_dep.oper o where o.i_id =501";
        QTest::newRow("delete entries") << productsql::deleteEntries(501)
                                        << "delete from accounts_dep.smena s where s.i_id =501";
        QTest::newRow("delete product") << productsql::deleteProduct(501)
                                        << "delete from cmn_gds_and_srv.gds_and_srv  where id=501";
        QTest::newRow("duplicate, new")
            << productsql::duplicateCount("КР-100")
            << "select count(*) as cnt from accounts_dep.izdel where upper(marka)='КР-100'";
        QTest::newRow("duplicate, changed")
            << productsql::duplicateCount("КР-100", 501)
            << "select count(*) as cnt from accounts_dep.izdel where upper(marka)='КР-100'and id<>501";
        // The apostrophe in the mark is doubled inside the literal: O'NEIL becomes 'O''NEIL'.
        QTest::newRow("duplicate, apostrophe")
            << productsql::duplicateCount("O'NEIL")
            << "select count(*) as cnt from accounts_dep.izdel where upper(marka)='O''NEIL'";
        // The caption's apostrophes are doubled, the value text goes in unquoted as given,
        // s_description is empty and id_msm_bs is always 6.
        QTest::newRow("insert")
            << productsql::insert("Уголок 'У'", "0.25", 11)
            << "INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, "
               "id_class_item)VALUES('Уголок ''У''', '', 6, 0.25,11)";
        QTest::newRow("update")
            << productsql::update(501, "КР-100", "12.5", 10)
            << "UPDATE cmn_gds_and_srv.gds_and_srv SET s_caption='КР-100', s_description='', id_msm_bs=6, "
               "massa=12.5, id_class_item=10 where id=501";
    }
    void statementTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Accepted: ASCII digits with at most one '.' or ',' and at least one digit. Refused: a sign,
    // an exponent, blanks, other scripts' digits, and anything that would change the statement the
    // value is written into unquoted.
    void decimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole") << "12" << true;
        QTest::newRow("point") << "12.5" << true;
        QTest::newRow("comma") << "12,5" << true;
        QTest::newRow("no whole part") << ".5" << true;
        QTest::newRow("separator alone") << "." << false;
        QTest::newRow("two separators") << "1.2,3" << false;
        QTest::newRow("exponent") << "1e5" << false;
        QTest::newRow("sign") << "-1" << false;
        QTest::newRow("inner blank") << "1 000" << false;
        QTest::newRow("a statement") << "1, 1);delete from accounts_dep.oper;--" << false;
        QTest::newRow("other script's digits") << QString::fromUtf8("١٢") << false;
    }
    void decimalText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(isDecimalText(text), ok);
    }

    // The threshold is the first day of the month before today's month, in the year 2000:
    // 05.03.2026 gives 01.02.2000, 10.01.2026 gives 01.12.2000, not a date in 1999. Entries on or
    // after it are counted: for March, 01.02.2000, 30.11.2000 and 05.03.2026, so 3.
    void threshold_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("threshold");
        QTest::addColumn<int>("counted");
        // Entries of the product: 31.01.2000, 01.02.2000, 30.11.2000 and 05.03.2026.
        QTest::newRow("March") << QDate(2026, 3, 5) << QDate(2000, 2, 1) << 3;
        QTest::newRow("January") << QDate(2026, 1, 10) << QDate(2000, 12, 1) << 1;
        QTest::newRow("December") << QDate(2025, 12, 31) << QDate(2000, 11, 1) << 2;
    }
    // The lambda stands in for the clock, so count() works from the row's today; the single
    // operation counted is the one product 501 has in the loaded shop.
    void threshold()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, threshold);
        QFETCH(int, counted);
        QCOMPARE(entryThreshold(today), threshold);
        for (const QDate d : {QDate(2000, 1, 31), QDate(2000, 2, 1), QDate(2000, 11, 30), QDate(2026, 3, 5)})
            addEntry(*m_dm, {.product = 501, .date = d});
        ProductDeletion deletion(*m_dm, [today] { return today; });
        const ProductDeletion::Counts c = deletion.count(501);
        QCOMPARE(c.entries, counted);
        QCOMPARE(c.operations, 1);
    }

    // Which questions a delete asks, and which rows go for each answer.
    void deleteQuestions_data()
    {
        // Recent entries replace the product question: their answer decides the entries and the
        // product together, so "both, yes no" leaves 0/1/1. Without entries the product question
        // decides the product alone, and the prices question decides only the operations, so
        // "operations, no yes" leaves 1/0/0.
        QTest::addColumn<bool>("withOperations");
        QTest::addColumn<QDate>("entryDate"); // null: no entry
        QTest::addColumn<QString>("answers"); // y/n, one per question
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("left");    // operations/entries/product left afterwards

        const QString prices = QString::fromUtf8(pricesQuestion);
        const QString entries = QString::fromUtf8(entriesQuestion);
        const QString product = QString::fromUtf8(productQuestion);
        // 20.02.2026 is on or after the threshold 01.02.2000 for the fixed today of 05.03.2026;
        // 31.12.1999 in the last row falls before it.
        const QDate recent(2026, 2, 20);
        QTest::newRow("neither, yes") << false << QDate() << "y" << QStringList{product} << "0/0/0";
        QTest::newRow("neither, no") << false << QDate() << "n" << QStringList{product} << "0/0/1";
        QTest::newRow("operations, yes yes") << true << QDate() << "yy" << QStringList{prices, product} << "0/0/0";
        QTest::newRow("operations, no yes") << true << QDate() << "ny" << QStringList{prices, product} << "1/0/0";
        QTest::newRow("operations, yes no") << true << QDate() << "yn" << QStringList{prices, product} << "0/0/1";
        QTest::newRow("operations, no no") << true << QDate() << "nn" << QStringList{prices, product} << "1/0/1";
        QTest::newRow("entries, yes") << false << recent << "y" << QStringList{entries} << "0/0/0";
        QTest::newRow("entries, no") << false << recent << "n" << QStringList{entries} << "0/1/1";
        QTest::newRow("both, yes yes") << true << recent << "yy" << QStringList{prices, entries} << "0/0/0";
        QTest::newRow("both, no yes") << true << recent << "ny" << QStringList{prices, entries} << "1/0/0";
        QTest::newRow("both, yes no") << true << recent << "yn" << QStringList{prices, entries} << "0/1/1";
        // Entries before the threshold are not asked about and stay.
        QTest::newRow("old entries only, yes") << false << QDate(1999, 12, 31) << "y" << QStringList{product} << "0/1/0";
    }
    void deleteQuestions()
    {
        QFETCH(bool, withOperations);
        QFETCH(QDate, entryDate);
        QFETCH(QString, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, left);

        m_dm->execute("t", QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, id_class_item, "
                                          "id_msm_bs) values (%1, 'Удаляемое', 1, 10, 6)").arg(kProduct));
        if (withOperations)
            m_dm->execute("t", QStringLiteral("insert into accounts_dep.oper(id, vid, naimen, i_id) values (%1, 1, 0, %2)")
                                   .arg(kOperation).arg(kProduct));
        if (entryDate.isValid())
            addEntry(*m_dm, {.oper = kOperation, .product = kProduct, .date = entryDate});
        // An entry of shop product 501 that no delete of kProduct may take; the shop state is read
        // after it so that it is counted.
        addEntry(*m_dm, {.product = 501, .date = QDate(2026, 3, 1)});
        const QString shop = shopState();

        QStringList questions;
        QStringList sent;
        // The trace records each statement's name; "DelSmena" showing up before a question would
        // mean entries were deleted before every answer was in.
        m_dm->setTrace([&](const QString &name, const QString &) { sent << name; });
        ProductDeletion deletion(*m_dm, [] { return QDate(2026, 3, 5); });
        const auto plan = deletion.remove(kProduct, [&](const QString &q) {
            // Every question comes before anything is deleted.
            [&] {
                // QVERIFY returns from a void function when it fails, so it sits in an inner
                // lambda invoked at once; the outer callback has to return bool.
                QVERIFY(!m_dm->inTransaction());
                QVERIFY2(!sent.contains("DelSmena"), qPrintable(sent.join(", ")));
            }();
            questions << q;
            // The n-th question gets the n-th character of answers.
            return answers.at(questions.size() - 1) == QLatin1Char('y');
        });
        // The trace captures locals by reference, so it is removed before they go out of scope.
        m_dm->setTrace(nullptr);

        QCOMPARE(questions, asked);
        const QString state =
            m_dm->control(QStringLiteral("select (select count(*) from accounts_dep.oper where i_id=%1) || '/' || "
                                         "(select count(*) from accounts_dep.smena where i_id=%1) || '/' || "
                                         "(select count(*) from cmn_gds_and_srv.gds_and_srv where id=%1) as n")
                              .arg(kProduct))
                .value(0, "n")
                .toString();
        QCOMPARE(state, left);
        QCOMPARE(shopState(), shop);
        // The plan names the product asked about even when the answers keep it.
        QCOMPARE(plan.productId, qlonglong(kProduct));
        // The list is read again and starts at its first row.
        QVERIFY(m_dm->izdel().isOpen());
        QCOMPARE(m_dm->izdel().currentRow(), 0);
        // Four rows when kProduct stays (501, 502, 503 and it), three when it is gone.
        QCOMPARE(m_dm->izdel().rowCount(), left.endsWith('1') ? 4 : 3);
        m_dm->izdel().close();
    }

    // A trigger refuses the goods row's delete, so the cascade fails after its other statements;
    // the operations and entries deleted in the same transaction must come back.
    void deleteFailingHalfWayRemovesNothing()
    {
        m_dm->execute("t", QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, id_class_item, "
                                          "id_msm_bs) values (%1, 'Удаляемое', 1, 10, 6)").arg(kProduct));
        m_dm->execute("t", QStringLiteral("insert into accounts_dep.oper(id, vid, naimen, i_id) values (%1, 1, 0, %2)")
                               .arg(kOperation).arg(kProduct));
        addEntry(*m_dm, {.oper = kOperation, .product = kProduct, .date = QDate(2026, 3, 2)});
        // The goods table belongs to other systems; one of them refuses.
        m_dm->execute("t", "create function pg_temp.refuse() returns trigger language plpgsql as "
                           "$$ begin raise exception 'goods are locked by the warehouse'; end $$");
        // The function lives in pg_temp, so it exists only for this session; the trigger goes
        // again right after the call.
        m_dm->execute("t", "create trigger refuse_delete before delete on cmn_gds_and_srv.gds_and_srv "
                           "for each row execute function pg_temp.refuse()");
        ProductDeletion deletion(*m_dm, [] { return QDate(2026, 3, 5); });
        QString error;
        try {
            deletion.remove(kProduct, [](const QString &) { return true; });
        } catch (const DbError &e) {
            error = e.text();
        }
        // Dropped before any check, so a failing QVERIFY, which returns at once, cannot leave the
        // goods table locked for later tests.
        m_dm->execute("t", "drop trigger refuse_delete on cmn_gds_and_srv.gds_and_srv");
        QVERIFY2(error.contains("goods are locked by the warehouse"), qPrintable(error));
        // The failed cascade must leave no transaction open, or the next statements would run
        // inside the aborted one.
        QVERIFY(!m_dm->inTransaction());
        QCOMPARE(count(QStringLiteral("select count(*) as n from accounts_dep.oper where i_id=%1").arg(kProduct)), 1);
        QCOMPARE(count(QStringLiteral("select count(*) as n from accounts_dep.smena where i_id=%1").arg(kProduct)), 1);
        QCOMPARE(count(QStringLiteral("select count(*) as n from cmn_gds_and_srv.gds_and_srv where id=%1").arg(kProduct)), 1);
        // The connection is usable afterwards, outside any transaction.
        deletion.remove(kProduct, [](const QString &) { return true; });
        // The same delete succeeds once the trigger is gone, so the failure left the connection
        // usable.
        QCOMPARE(count(QStringLiteral("select count(*) as n from cmn_gds_and_srv.gds_and_srv where id=%1").arg(kProduct)), 0);
        m_dm->izdel().close();
    }

    // The editor's checks in order, and what a save writes.
    void save_data()
    {
        // Mode 1 adds a product, mode 2 changes the one with that id. The checks run in this
        // order: all fields filled, value a decimal, at most 15 significant digits, mark not
        // taken.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("classId"); // 0: none chosen
        QTest::addColumn<QString>("refusal"); // empty: saved
        QTest::addColumn<QString>("stored");  // the mark as stored when saved

        const QString allFields = QString::fromUtf8(allFieldsMessage);
        const QString duplicate = QString::fromUtf8(duplicateMarkMessage);
        const QString badValue = QString::fromUtf8(badValueMessage);
        // Blanks are trimmed before the check, so a blanks-only mark counts as missing.
        QTest::newRow("blanks-only mark") << 1 << 0 << "   " << "1" << 10 << allFields << "";
        QTest::newRow("blanks-only value") << 1 << 0 << "Уголок" << "  " << 10 << allFields << "";
        QTest::newRow("no class") << 1 << 0 << "Уголок" << "1" << 0 << allFields << "";
        QTest::newRow("value not a number") << 1 << 0 << "Уголок" << "1.2.3" << 10 << badValue << "";
        QTest::newRow("value carrying a statement")
            << 1 << 0 << "Уголок" << "1, 1);delete from accounts_dep.oper;--" << 10 << badValue << "";
        // A longer number would be read back as another one.
        QTest::newRow("value of 16 digits") << 1 << 0 << "Уголок" << "1234567890.123456" << 10
                                            << QString::fromUtf8(longValueMessage) << "";
        // 12345.6789012345 has 5 + 10 = 15 significant digits and is kept; the row above has 10 +
        // 6 = 16 and is refused.
        QTest::newRow("value of 15 digits") << 1 << 0 << "Уголок" << "12345.6789012345" << 10 << "" << "Уголок";
        // Zeros before the first digit and after the last decimal one hold
        // no place.
        QTest::newRow("15 digits behind zeros") << 2 << 501 << "КР-100" << "0.0416666666666667" << 12 << ""
                                                << "КР-100";
        // 12345.678901234500 has 17 digits, but its two trailing decimal zeros hold no place,
        // leaving 15.
        QTest::newRow("15 digits and trailing decimal zeros")
            << 1 << 0 << "Уголок" << "12345.678901234500" << 10 << "" << "Уголок";
        // The duplicate test compares upper(marka), so кр-100 meets the stored КР-100 in Cyrillic
        // too.
        QTest::newRow("mark in other letter case (Cyrillic)") << 1 << 0 << "кр-100" << "1" << 10 << duplicate << "";
        // The mark is trimmed before it is compared, so "  КН-230 " meets the existing КН-230.
        QTest::newRow("existing mark in blanks") << 1 << 0 << "  КН-230 " << "1" << 10 << duplicate << "";
        QTest::newRow("existing mark with apostrophe, other case")
            << 1 << 0 << "скоба 'с'" << "1" << 10 << duplicate << "";
        QTest::newRow("new, trimmed") << 1 << 0 << "  Уголок У-40  " << "0.25" << 11 << "" << "Уголок У-40";
        // Apostrophes are doubled only in the statement text; the stored mark keeps quotes,
        // backslash and apostrophes exactly as typed.
        QTest::newRow("new, apostrophes, quotes and backslash")
            << 1 << 0 << "O'Neil \"Б\" 5\\6 ''" << "1" << 10 << "" << "O'Neil \"Б\" 5\\6 ''";
        QTest::newRow("change keeping its own mark") << 2 << 501 << "КР-100" << "0.5" << 12 << "" << "КР-100";
        // The duplicate count leaves out the product's own id, so 501 may take its own mark in
        // another case, and it is stored as typed.
        QTest::newRow("change to its own mark in other case") << 2 << 501 << "кр-100" << "0.5" << 12 << "" << "кр-100";
        QTest::newRow("change to another's mark") << 2 << 501 << "кн-230" << "1" << 10 << duplicate << "";
    }
    void save()
    {
        QFETCH(int, mode);
        QFETCH(int, id);
        QFETCH(QString, mark);
        QFETCH(QString, value);
        QFETCH(int, classId);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);

        const int before = goods();
        // A class id of 0 in the data stands for no class chosen.
        ProductDraft draft{mode, id, mark, value, classId ? std::optional<qlonglong>(classId) : std::nullopt};
        const bool saved = ProductEditing(*m_dm).save(draft);
        QCOMPARE(saved, refusal.isEmpty());
        if (!saved) {
            QCOMPARE(m_notes.shown, QStringList{"Ошибка|" + refusal});
            QCOMPARE(goods(), before);
            // After any refusal product 501 still carries its mark, so no change was written in
            // part.
            QCOMPARE(m_dm->control("select s_caption from cmn_gds_and_srv.gds_and_srv where id=501").value(0, "s_caption").toString(),
                     QStringLiteral("КР-100"));
            return;
        }
        QVERIFY(m_notes.shown.isEmpty());
        QCOMPARE(goods(), before + (mode == 1 ? 1 : 0));
        // The row is found by the stored, trimmed mark; exactly one must exist.
        const RowSet row = m_dm->select("t", "select id, s_description, id_msm_bs, massa::text as m, id_class_item "
                                             "from cmn_gds_and_srv.gds_and_srv where s_caption=:mark",
                                        {{"mark", stored}});
        QCOMPARE(row.size(), 1);
        if (mode == 2)
            QCOMPARE(row.value(0, "id").toInt(), id);
        QCOMPARE(row.value(0, "s_description").toString(), QString());
        QCOMPARE(row.value(0, "id_msm_bs").toInt(), 6);
        // Massa read back as text equals the trimmed typed value, so it is written without
        // reformatting.
        QCOMPARE(row.value(0, "m").toString(), value.trimmed());
        QCOMPARE(row.value(0, "id_class_item").toInt(), classId);
        // A stored mark with apostrophes still meets its duplicate.
        QVERIFY(!ProductEditing(*m_dm).save({1, 0, stored.toUpper(), "1", 10}));
    }

    void newProductWritesTheTypedValue()
    {
        // No rewrite for a new product, whatever the working separator.
        m_dm->setSeparator(",");
        QString written;
        m_dm->setTrace([&](const QString &name, const QString &sql) {
            // "SQL_exec" is the trace name of the executed statement; the last one sent is kept.
            if (name == "SQL_exec")
                written = sql;
        });
        QVERIFY(ProductEditing(*m_dm).save({1, 0, " Уголок ", "12.50", 11}));
        m_dm->setTrace(nullptr);
        QCOMPARE(written, QStringLiteral("INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, "
                                         "id_msm_bs, massa, id_class_item)VALUES('Уголок', '', 6, 12.50,11)"));
    }

    // In change mode the typed separator, point or comma, is rewritten to the working separator;
    // with no working separator the point is used, so "12,5" becomes "12.5" rather than "125".
    void separatorInChangeMode_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written"); // the value in the update
        QTest::addColumn<QString>("stored");  // empty: refused, nothing sent
        QTest::newRow("comma becomes the point") << "." << "12,5" << "12.5" << "12.5";
        QTest::newRow("point stays") << "." << "12.5" << "12.5" << "12.5";
        QTest::newRow("whole number unchanged") << "." << "12" << "12" << "12";
        // An empty version table leaves no separator; the digits must not
        // be glued together.
        QTest::newRow("no working separator") << "" << "12,5" << "12.5" << "12.5";
        // The server reads no comma: refused before anything is sent, with
        // the version record's separator to blame, not the typing.
        QTest::newRow("comma separator") << "," << "12.5" << "12,5" << "";
        // A whole number has no separator to rewrite, so even a comma separator leaves "12" to be
        // saved.
        QTest::newRow("comma separator, whole number") << "," << "12" << "12" << "12";
    }
    void separatorInChangeMode()
    {
        QFETCH(QString, separator);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, stored);
        m_dm->setSeparator(separator);
        const ProductDraft draft{2, 501, "КР-100", typed, 10};
        ProductEditing editing(*m_dm);
        // valueText shows the rewritten value even for a draft that save then refuses.
        QCOMPARE(editing.valueText(draft), written);
        QString sent;
        m_dm->setTrace([&](const QString &name, const QString &sql) {
            if (name == "SQL_exec")
                sent = sql;
        });
        const bool saved = editing.save(draft);
        m_dm->setTrace(nullptr);
        QCOMPARE(saved, !stored.isEmpty());
        // A refused save sends nothing; a saved one sends exactly the update built from the
        // rewritten value.
        QCOMPARE(sent, saved ? productsql::update(501, "КР-100", written, 10) : QString());
        QCOMPARE(m_notes.shown, saved ? QStringList{} : QStringList{"Ошибка|" + separatorMessage(separator)});
        // On refusal massa keeps the loaded 0.05.
        QCOMPARE(massaOf(501).toString(), stored.isEmpty() ? QStringLiteral("0.05") : stored);
    }

    void classesAreTheLevelTwoItemsByCaption()
    {
        const RowSet rows = ProductEditing(*m_dm).classes();
        QStringList captions;
        for (int r = 0; r < rows.size(); ++r)
            captions << rows.value(r, "s_caption").toString();
        QCOMPARE(captions, (QStringList{"Зажимы", "Кронштейны", "Профили"}));
        // The first class by caption is Зажимы with id 12; wholeNumber reads the id as an exact
        // integer.
        QCOMPARE(wholeNumber(rows.value(0, "id")), std::optional<qlonglong>(12));
    }

    // Goods and classifier ids are numeric(18,0). One beyond 2^53 shares its
    // double with its neighbours; one beyond int wraps when narrowed. A
    // statement built from such a reading would touch another product: the
    // ones beside it, or the one the misreading names.
    void idsBeyondDoubleAndInt_data()
    {
        // The first id is misread as the second: near 9e17 neighbouring doubles are 128 apart, and
        // 900719925474099311, 312 and 313 all round to 900719925474099328.
        QTest::addColumn<qlonglong>("id");
        QTest::addColumn<qlonglong>("misread");
        QTest::newRow("beyond 2^53") << 900719925474099312LL << 900719925474099328LL;
        // 2147483653 is 2^31 + 5; narrowed to a 32-bit int it wraps to 2147483653 - 4294967296 =
        // -2147483643.
        QTest::newRow("beyond int") << 2147483653LL << -2147483643LL;
    }
    void idsBeyondDoubleAndInt()
    {
        QFETCH(qlonglong, id);
        QFETCH(qlonglong, misread);
        // Any statement built from a misread id would land on one of these rows.
        const QList<qlonglong> others{id - 1, id + 1, misread};
        // Two level-two classes, so the change can move the product from id to id + 1.
        m_dm->execute("t", QStringLiteral("insert into cmn_classifier.item(id, id_level, s_caption) values "
                                          "(%1, 2, 'Класс'), (%2, 2, 'Класс +1')")
                               .arg(id).arg(id + 1));
        for (const qlonglong other : others)
            m_dm->execute("t", QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, "
                                              "id_class_item, id_msm_bs) values (%1, 'Сосед %1', 1, %2, 6)")
                                   .arg(other).arg(id));
        // The product uses the same large number as its own id and its class id, so both columns
        // are read back through the list.
        m_dm->execute("t", QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, "
                                          "id_class_item, id_msm_bs) values (%1, 'Изделие', 1, %1, 6)")
                               .arg(id));
        const QString shop = shopState();
        const auto goodsText = [this] {
            return rowsText(*m_dm, "select id, s_caption, massa, id_class_item from cmn_gds_and_srv.gds_and_srv "
                                   "where s_caption like 'Сосед%' order by id");
        };
        // The neighbours' rows as text, compared after the change and after the delete.
        const QString neighbours = goodsText();

        // Read through the products list.
        ResultSet &izdel = m_dm->izdel();
        // Reopened so the list includes the rows just inserted.
        izdel.reopen();
        int row = -1;
        for (int r = 0; r < izdel.rowCount(); ++r)
            if (izdel.value(r, "marka").toString() == "Изделие")
                row = r;
        QVERIFY(row >= 0);
        const std::optional<qlonglong> read = wholeNumber(izdel.value(row, "id"));
        QCOMPARE(read, std::optional<qlonglong>(id));
        QCOMPARE(wholeNumber(izdel.value(row, "id_class_item")), std::optional<qlonglong>(id));

        // A change writes that product and the class as chosen.
        QVERIFY(ProductEditing(*m_dm).save({2, *read, "Изделие", "2", id + 1}));
        // The product keeps its exact id and now carries class id + 1.
        QCOMPARE(rowsText(*m_dm, "select id, massa, id_class_item from cmn_gds_and_srv.gds_and_srv "
                                 "where s_caption='Изделие'"),
                 QStringLiteral("%1,2,%2").arg(id).arg(id + 1));
        QCOMPARE(goodsText(), neighbours);

        // Nothing refers to it, so only the product's own question comes;
        // the delete takes exactly that product.
        QStringList asked;
        // Built without a clock; with no operations or entries the threshold has nothing to count.
        ProductDeletion(*m_dm).remove(*read, [&](const QString &q) {
            asked << q;
            return true;
        });
        QCOMPARE(asked, QStringList{QString::fromUtf8(productQuestion)});
        QCOMPARE(count("select count(*) as n from cmn_gds_and_srv.gds_and_srv where s_caption='Изделие'"), 0);
        QCOMPARE(goodsText(), neighbours);
        QCOMPARE(shopState(), shop);
        izdel.close();
    }
};

QTEST_MAIN(ProductsTest)
#include "test_products.moc"
