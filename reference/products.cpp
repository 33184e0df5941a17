/*
 * Builds the SQL texts for products and holds the rules for saving and deleting one.
 * ProductEditing checks a draft in a fixed order: every field filled, the mark, the typed value,
 * the value as it will be written, its digit count, then a duplicate mark. The first refusal is
 * shown through the notifier before any statement runs; otherwise the product is inserted or
 * updated. ProductDeletion counts the product's operations and recent shift entries, asks about
 * each kind through a callback, then deletes in one transaction and reopens the products list.
 */
#include "reference/products.h"

#include "data/datamodule.h"
#include "data/inputcheck.h"
#include "data/sharedqueries.h"
#include "data/sqltext.h"
#include "data/transaction.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace tabel {

namespace productsql {

QString operationCount()
{
    return QStringLiteral("select count(*) as cnt from accounts_dep.oper o where o.i_id =:id_ii");
}

QString entryCount()
{
    // Only entries dated on or after :dt are counted; count binds it to a midnight built from
    // entryThreshold.
    return QStringLiteral(
        "select count(*) as cnt from accounts_dep.smena s where s.i_id =:id_ii and s.\"data\">=:dt");
}

QString deleteOperations(qlonglong productId)
{
    // The id is written into the text through sql::integer rather than bound as a parameter; run
    // passes these statements to delSmena.
    return QStringLiteral("delete from accounts_dep.oper o where o.i_id =") + sql::integer(productId);
}

QString deleteEntries(qlonglong productId)
{
    return QStringLiteral("delete from accounts_dep.smena s where s.i_id =") + sql::integer(productId);
}

QString deleteProduct(qlonglong productId)
{
    return QStringLiteral("delete from cmn_gds_and_srv.gds_and_srv  where id=") + sql::integer(productId);
}

QString duplicateCount(const QString &upperMark)
{
    // Both sides are upper-cased, so marks that differ only in case count as duplicates.
    return QStringLiteral("select count(*) as cnt from accounts_dep.izdel where upper(marka)=")
        + sql::quoted(upperMark);
}

QString duplicateCount(const QString &upperMark, qlonglong exceptId)
{
    // The product being changed is left out of the count, so saving it under its own mark is no
    // duplicate.
    return duplicateCount(upperMark) + QStringLiteral("and id<>") + sql::integer(exceptId);
}

QString insert(const QString &mark, const QString &value, qlonglong classId)
{
    // value goes in unquoted as a number, so it must already be digits with at most a point; the
    // description is written empty and id_msm_bs as 6.
    return QStringLiteral("INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, "
                          "id_msm_bs, massa, id_class_item)VALUES(")
        + sql::quoted(mark) + QStringLiteral(", '', 6, ") + value + QLatin1Char(',')
        + sql::integer(classId) + QLatin1Char(')');
}

QString update(qlonglong id, const QString &mark, const QString &value, qlonglong classId)
{
    return QStringLiteral("UPDATE cmn_gds_and_srv.gds_and_srv SET s_caption=") + sql::quoted(mark)
        + QStringLiteral(", s_description='', id_msm_bs=6, massa=") + value
        + QStringLiteral(", id_class_item=") + sql::integer(classId) + QStringLiteral(" where id=")
        + sql::integer(id);
}

QString classes()
{
    // Only classifier items of level 2, sorted by caption; ProductEditor fills its group list from
    // these.
    return QStringLiteral(
        "select id, s_caption from cmn_classifier.item where id_level=2 order by s_caption");
}

} // namespace productsql

QString separatorMessage(const QString &separator)
{
    return QStringLiteral("Расценка не записана: разделителем дробной части в базе задан «%1», а сервер "
                          "читает числа только с точкой. Разделитель задаётся в accounts_dep.ver "
                          "(поле delim).")
        .arg(separator);
}

bool isDecimalText(const QString &text)
{
    // Accepts ASCII digits with at most one point or comma, in any position: "1,5", ".5" and "5."
    // pass, while "1.2.3", "." and "" fail.
    int digits = 0;
    int separators = 0;
    for (const QChar c : text) {
        // Only ASCII digits: QChar::isDigit would let other scripts' digits
        // through, which the server does not read as numbers.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            ++separators;
        else
            return false;
    }
    return digits > 0 && separators <= 1;
}

int significantDigits(const QString &decimal)
{
    // Zeros before the first other digit and after the last decimal one
    // hold no place of the value.
    QString digits;
    // Position in the digit string where the point falls, or -1 when there is none.
    qsizetype point = -1;
    for (const QChar c : decimal) {
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            point = digits.size();
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    qsizetype end = digits.size();
    // Trailing zeros are dropped only after a point: "1200" keeps all 4 digits, while "007.250"
    // becomes digits 007250 with the point at 3, end falls to 5 and begin rises to 2, which gives
    // 3. A value of only zeros gives 0.
    if (point >= 0)
        while (end > point && digits[end - 1] == QLatin1Char('0'))
            --end;
    qsizetype begin = 0;
    while (begin < end && digits[begin] == QLatin1Char('0'))
        ++begin;
    return int(end - begin);
}

QDate entryThreshold(const QDate &today)
{
    const int month = today.month() == 1 ? 12 : today.month() - 1;
    return QDate(2000, month, 1);
}

RowSet ProductEditing::classes()
{
    return m_dm.select(QStringLiteral("Classes"), productsql::classes());
}

QString ProductEditing::valueText(const ProductDraft &draft) const
{
    const QString typed = draft.value.trimmed();
    // A new product's value goes in exactly as typed, trimmed; only a change is rewritten through
    // the separator.
    if (draft.mode != 2)
        return typed;
    // Without a working separator the rewrite would glue the digits
    // together (1.5 would be stored as 15); the server reads a point.
    const QString separator = m_dm.separator().isEmpty() ? QStringLiteral(".") : m_dm.separator();
    return sql::rewriteSeparator(typed, separator);
}

bool ProductEditing::save(const ProductDraft &draft)
{
    const QString caption = QStringLiteral("Ошибка");
    const QString mark = draft.mark.trimmed();
    // An unchosen group counts as an empty field, just as blank text does.
    if (mark.isEmpty() || draft.value.trimmed().isEmpty() || !draft.classId) {
        m_dm.notifier().error(caption, QString::fromUtf8(allFieldsMessage));
        return false;
    }
    // lineRefusal returns the refusal text, which is empty when the mark passes the checks against
    // maxMarkLength.
    const QString why = input::lineRefusal(QStringLiteral("Марка"), mark, maxMarkLength);
    if (!why.isEmpty()) {
        m_dm.notifier().error(caption, why);
        return false;
    }
    if (!isDecimalText(draft.value.trimmed())) {
        m_dm.notifier().error(caption, QString::fromUtf8(badValueMessage));
        return false;
    }
    // What goes into the statement: the working separator comes from the
    // version record, and the server reads a number only with a point. Any
    // other separator there would make the number into something else or
    // a failed statement, which is not the user's typing to blame.
    const QString value = valueText(draft);
    // Only digits and a point may reach the statement; this refusal names the separator set in the
    // database.
    if (!std::all_of(value.cbegin(), value.cend(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
        })) {
        m_dm.notifier().error(caption, separatorMessage(m_dm.separator()));
        return false;
    }
    // Counted on the value as written, so leading zeros, and zeros after the last nonzero decimal,
    // do not count against maxValueDigits.
    if (significantDigits(value) > maxValueDigits) {
        m_dm.notifier().error(caption, QString::fromUtf8(longValueMessage));
        return false;
    }
    const QString upper = mark.toUpper();
    const QString countSql = draft.mode == 2 ? productsql::duplicateCount(upper, draft.id)
                                             : productsql::duplicateCount(upper);
    // The message is passed with the count statement; true means a duplicate was found and the
    // save stops.
    if (m_dm.duplicateFound(countSql, QString::fromUtf8(duplicateMarkMessage)))
        return false;
    // The mark is the trimmed one checked above, the value is the rewritten text, and classId was
    // checked to be set.
    m_dm.sqlExec(draft.mode == 2 ? productsql::update(draft.id, mark, value, *draft.classId)
                                 : productsql::insert(mark, value, *draft.classId));
    return true;
}

// An empty Today falls back to the system date, so count always has a day to work from.
ProductDeletion::ProductDeletion(DataModule &dm, Today today)
    : m_dm(dm), m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
{
}

ProductDeletion::Counts ProductDeletion::count(qlonglong productId)
{
    // Operations and entries name their product in integer columns, so none
    // can name a product beyond that range; the server would refuse such an
    // id as the parameter instead of counting nothing.
    if (productId < std::numeric_limits<qint32>::min()
        || productId > std::numeric_limits<qint32>::max())
        return {};
    // Both counts read the column named by shared::countColumn from their first row.
    const QString cnt = QLatin1String(shared::countColumn);
    const QVariant id = productId;
    Counts c;
    const RowSet entries = m_dm.select(
        QStringLiteral("Izdel_Smena"), productsql::entryCount(),
        {{QStringLiteral("id_ii"), id},
         {QStringLiteral("dt"), QDateTime(entryThreshold(m_today()), QTime(0, 0))}});
    c.entries = entries.value(0, cnt).toInt();
    const RowSet operations = m_dm.select(QStringLiteral("ii_oper"), productsql::operationCount(),
                                          {{QStringLiteral("id_ii"), id}});
    c.operations = operations.value(0, cnt).toInt();
    return c;
}

ProductDeletion::Plan ProductDeletion::decide(qlonglong productId, const Counts &counts, const Ask &ask)
{
    Plan plan;
    plan.productId = productId;
    // Each question is asked only when something of that kind exists, so a product without
    // operations never gets the prices question.
    if (counts.operations > 0)
        plan.operations = ask(QString::fromUtf8(pricesQuestion));
    if (counts.entries > 0) {
        plan.entries = ask(QString::fromUtf8(entriesQuestion));
        // When entries exist, the product is deleted only together with them, and declining the
        // entries keeps the product too; without entries, the product gets a question of its own.
        plan.product = plan.entries;
    } else {
        plan.product = ask(QString::fromUtf8(productQuestion));
    }
    return plan;
}

void ProductDeletion::run(const Plan &plan)
{
    // When the plan chooses nothing, no transaction is opened.
    if (!plan.any())
        return;
    // Every chosen delete commits together, with operations and entries going before the product
    // they name; if any delete throws, commit is never reached.
    Transaction tx(m_dm);
    if (plan.operations)
        m_dm.delSmena(productsql::deleteOperations(plan.productId));
    if (plan.entries)
        m_dm.delSmena(productsql::deleteEntries(plan.productId));
    if (plan.product)
        m_dm.delSmena(productsql::deleteProduct(plan.productId));
    tx.commit();
}

ProductDeletion::Plan ProductDeletion::remove(qlonglong productId, const Ask &ask)
{
    const Plan plan = decide(productId, count(productId), ask);
    run(plan);
    // The products list is reopened even when nothing was deleted, and the returned plan tells the
    // caller which answers were yes.
    m_dm.izdel().reopen();
    return plan;
}

} // namespace tabel
