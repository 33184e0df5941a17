/*
 * Posts a worker's day total into the monthly hours sheet, accounts_dep.h_tabel. pieceWorkKey and
 * auxiliaryKey build a SheetKey: its row selectors, a count query, a day-total query over smena or
 * fatigue, an insert builder and a pair of advisory-lock numbers. post runs a transaction that
 * sends the lock and the reads in one batch and then commits the single write that write() chooses
 * from their rows. reads, write and lockStatement are static, so callers with other work in the
 * same transaction can batch them themselves, as Journal::deleteCurrent does.
 */
#include "journal/hoursposting.h"

#include "data/datamodule.h"
#include "data/sqltext.h"
#include "data/dberror.h"
#include "data/transaction.h"
#include "data/writecause.h"

#include <algorithm>
#include <limits>

namespace tabel {

// The day's column is set to the given total in the rows the selector matches; the caller chooses
// between saveWhere and removeWhere.
QString SheetKey::updateSql(int total, const QString &where) const
{
    return QStringLiteral("update accounts_dep.h_tabel set %1=%2 where %3")
        .arg(sql::dayColumn(date.day()), sql::integer(total), where);
}

// Clearing writes NULL into the day's column, not zero, and always uses the remove-side selector.
QString SheetKey::clearSql() const
{
    return QStringLiteral("update accounts_dep.h_tabel set %1=NULL where %2")
        .arg(sql::dayColumn(date.day()), removeWhere);
}

// The month and a discriminator are folded into one number. For year 2000, month 1 and
// discriminator 3, this gives (26000 + 1) * 20000 + 3 = 520020003. That is below the int maximum,
// so the modulo leaves it as it is.
static int lockPeriod(const QDate &date, int discriminator)
{
    // Collisions between different keys only serialise a little more. In
    // 64 bits and folded into the lock's int: from the year 8260 on the
    // product no longer fits one, and an overflowing int is undefined.
    const qint64 period = (qint64(date.year()) * 13 + date.month()) * 20000 + discriminator;
    return int(period % std::numeric_limits<int>::max());
}

// For piece work the save and remove sides share one selector. The day total sums the time column
// of smena for the worker, shift and date.
SheetKey pieceWorkKey(int worker, int shift, const QDate &date)
{
    const QString w = sql::integer(worker), s = sql::integer(shift),
                  m = sql::integer(date.month()), y = sql::integer(date.year());
    SheetKey k;
    k.date = date;
    const QString where =
        QStringLiteral("w_id=%1 and smena=%2 and month=%3 and year=%4").arg(w, s, m, y);
    k.countSql = QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where ") + where;
    k.totalSql = QStringLiteral("select sum(time) as tim from accounts_dep.smena where w_id=%1 and "
                                "smena=%2 and data=%3 group by w_id, smena, data")
                     .arg(w, s, sql::date(date));
    k.saveWhere = where;
    k.removeWhere = where;
    const QString day = sql::dayColumn(date.day());
    // The lambda captures the prepared strings by value, so it stays usable after this function
    // returns.
    k.insertSql = [=](int total) {
        return QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, %1) "
                              "values(%2, %3, %4, %5, %6)")
            .arg(day, s, w, m, y, sql::integer(total));
    };
    k.lockKey1 = worker;
    k.lockKey2 = lockPeriod(date, shift);
    return k;
}

// Auxiliary rows also match on the night flag, and their total sums fatigue.cnt. The two selectors
// list the same conditions in a different order.
SheetKey auxiliaryKey(int worker, int kind, int night, const QDate &date)
{
    const QString w = sql::integer(worker), t = sql::integer(kind), n = sql::integer(night),
                  m = sql::integer(date.month()), y = sql::integer(date.year());
    SheetKey k;
    k.date = date;
    k.saveWhere = QStringLiteral("w_id=%1 and i_type=%2 and month=%3 and year=%4 and i_night=%5")
                      .arg(w, t, m, y, n);
    k.removeWhere = QStringLiteral("w_id=%1 and i_night=%2 and i_type=%3 and month=%4 and year=%5")
                       .arg(w, n, t, m, y);
    k.countSql = QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where ")
        + k.saveWhere;
    k.totalSql = QStringLiteral("select sum(f.cnt) as tim from accounts_dep.fatigue f where f.id_p "
                                "=%1  and f.id_o=%2 and i_night=%3 and f.d_date =%4 group by "
                                "f.id_p, f.d_date")
                     .arg(w, t, n, sql::date(date));
    const QString day = sql::dayColumn(date.day());
    k.insertSql = [=](int total) {
        return QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, month, year, %1, "
                              "i_night) values(%2, %3, %4, %5, %6, %7)")
            .arg(day, t, w, m, y, sql::integer(total), n);
    };
    k.lockKey1 = worker;
    // With kind 3 and night set, the discriminator is 10 + 3 * 2 + 1 = 17. For shift numbers below
    // 10 and non-negative kinds, it never equals a piece-work discriminator of the same worker and
    // month.
    k.lockKey2 = lockPeriod(date, 10 + kind % 1000 * 2 + (night ? 1 : 0));
    return k;
}

Statement HoursPosting::lockStatement(const SheetKey &key)
{
    // Two workstations posting the first entry of one key would otherwise
    // both find no row and both insert one; the lock lasts until commit.
    // The same statement tells the change history that what this
    // transaction writes into the sheet is a posting.
    return {QStringLiteral("Control"), QStringLiteral("select pg_advisory_xact_lock(%1, %2), %3 as cause")
                                          .arg(sql::integer(key.lockKey1), sql::integer(key.lockKey2),
                                               QLatin1String(writecause::posting))};
}

QString HoursPosting::lockAllSql(const QVector<SheetKey> &keys)
{
    QVector<std::pair<int, int>> locks;
    locks.reserve(keys.size());
    for (const SheetKey &k : keys)
        locks.push_back({k.lockKey1, k.lockKey2});
    // Sorting gives every writer the same acquisition order for any set of keys.
    std::sort(locks.begin(), locks.end());
    // A values list is read in the order written.
    QStringList pairs;
    for (const auto &[a, b] : locks)
        pairs << QStringLiteral("(%1,%2)").arg(sql::integer(a), sql::integer(b));
    // count() makes the query evaluate the lock function for every values row, so each lock is
    // taken before the statement returns.
    return QStringLiteral("select count(pg_advisory_xact_lock(k1, k2)) as locked from (values %1) "
                          "v(k1, k2)")
        .arg(pairs.join(QLatin1Char(',')));
}

void HoursPosting::lock(const SheetKey &key)
{
    const Statement s = lockStatement(key);
    m_dm.control(s.sql);
}

namespace {

int totalOf(const RowSet &r)
{
    // An empty result, meaning no entries on that day, counts as a total of 0.
    const qlonglong total = r.isEmpty() ? 0 : r.value(0, QStringLiteral("tim")).toLongLong();
    // The sum may exceed what a day cell holds; cut down it would be a
    // wrong figure in the sheet, so nothing is written.
    if (total > std::numeric_limits<int>::max() || total < std::numeric_limits<int>::min())
        throw DbError(QStringLiteral("Часы за день (%1) не помещаются в табель.").arg(total));
    return int(total);
}

} // namespace

int HoursPosting::dayTotal(const SheetKey &key)
{
    return totalOf(m_dm.control(key.totalSql));
}

QVector<Statement> HoursPosting::reads(const SheetKey &key, Side side)
{
    QVector<Statement> out;
    if (side == Side::Save)
        out << Statement{QStringLiteral("Control"), key.countSql};
    out << Statement{QStringLiteral("Control"), key.totalSql};
    return out;
}

Statement HoursPosting::write(const SheetKey &key, Side side, const QVector<RowSet> &read)
{
    if (side == Side::Save) {
        // Save side: read[0] is the count and read[1] the total. With no sheet row yet, one is
        // inserted; otherwise the day is updated.
        const int rows = read.value(0).value(0, QStringLiteral("cnt")).toInt();
        const int total = totalOf(read.value(1));
        return {QStringLiteral("H_Tabel_ins"), rows == 0 ? key.insertSql(total) : key.updateSql(total, key.saveWhere)};
    }
    // Remove side: no count was read, so read[0] is the total. A total of zero or less clears the
    // day instead of writing a number.
    const int total = totalOf(read.value(0));
    if (total > 0)
        return {QStringLiteral("H_Tabel_ins"), key.updateSql(total, key.removeWhere)};
    return {QStringLiteral("DelSmena"), key.clearSql()};
}

void HoursPosting::post(const SheetKey &key, Side side)
{
    Transaction tx(m_dm);
    // The lock goes first in the same batch, so the reads run while it is held; mid(1) drops the
    // lock's own row set before write sees the reads.
    const QVector<RowSet> read = m_dm.batch(QVector<Statement>{lockStatement(key)} + reads(key, side));
    // The write and the commit travel together, and a DbError from totalOf is thrown before
    // commitWith is reached.
    tx.commitWith({write(key, side, read.mid(1))});
}

void HoursPosting::save(const SheetKey &key)
{
    post(key, Side::Save);
}

void HoursPosting::remove(const SheetKey &key)
{
    post(key, Side::Remove);
}

} // namespace tabel
