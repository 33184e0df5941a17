/*
 * Rewrites one month's auxiliary rows of accounts_dep.h_tabel from the works in
 * accounts_dep.fatigue. run first reads every worker, kind and night-flag key that has works or an
 * existing sheet row in the month, and checks that each day total fits an int. It then sends the
 * lock, delete and insert statements as one batch committed with the transaction. dayTotals is the
 * single source of the per-day sums, both for finding keys and for filling the day cells, so the
 * totals that were checked are the ones inserted.
 */
#include "timesheets/auxiliaryrebuild.h"

#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/sqltext.h"
#include "data/transaction.h"
#include "data/writecause.h"
#include "journal/hoursposting.h"
#include "timesheets/month.h"

#include <QStringList>
#include <QVector>
#include <algorithm>
#include <limits>
#include <tuple>

namespace tabel {

namespace {

// Worker, kind and night flag of an auxiliary sheet row.
struct Key
{
    int worker = 0;
    int kind = 0;
    int night = 0;
};

// Both the key search and the delete use this filter, so piece-work rows of the sheet are never
// read or removed.
const char *const kAuxiliaryRow = "i_type in (7777, 7778)";

// The works of the month that a posting would count, one row per worker,
// kind, night flag and date; the night flag is read as the editor writes
// it, 0 or 1. Workers whose id a sheet row cannot hold are nobody's.
QString dayTotals(int month, int year)
{
    return QStringLiteral(
               "select id_p::integer as w_id, id_o::integer as i_type, case when coalesce(i_night,0)"
               "<>0 then 1 else 0 end as i_night, d_date, coalesce(sum(cnt),0) as tim from "
               "accounts_dep.fatigue where d_date>=%1 and d_date<%2 and id_o in (7777, 7778) and "
               "id_p between -2147483648 and 2147483647 group by 1, 2, 3, d_date")
        .arg(sql::date(month::firstDay(month, year)), sql::date(month::nextFirstDay(month, year)));
}

// Renders the keys as a VALUES list. For example, keys (5,7777,0) and (9,7778,1) become "(values
// (5,7777,0),(9,7778,1))". No key would give an empty list, so callers use it only when keys is
// not empty.
QString keyList(const QVector<Key> &keys)
{
    QStringList rows;
    rows.reserve(keys.size());
    for (const Key &k : keys)
        rows << QStringLiteral("(%1,%2,%3)")
                    .arg(sql::integer(k.worker), sql::integer(k.kind), sql::integer(k.night));
    return QStringLiteral("(values %1)").arg(rows.join(QLatin1Char(',')));
}

// Existing sheet rows join the works with a null total and a least of 0, so a key that has only a
// stale sheet row still appears, and is locked and deleted. most and least carry the range of day
// totals for the overflow check in run.
QString keysSql(int month, int year)
{
    return QStringLiteral(
               "select w_id, i_type, i_night, max(tim) as most, min(tim) as least from (%1 union all "
               "select w_id, i_type, case when coalesce(i_night,0)<>0 then 1 else 0 end, null, 0 "
               "from accounts_dep.h_tabel where month=%2 and year=%3 and %4 and w_id is not null) k "
               "group by 1, 2, 3 order by 1, 2, 3")
        .arg(dayTotals(month, year), sql::integer(month), sql::integer(year),
             QLatin1String(kAuxiliaryRow));
}

// Each key is locked as a posting would key it, using the month's first day as the date;
// lockAllSql builds the single statement from these keys.
QString lockSql(const QVector<Key> &keys, int month, int year)
{
    const QDate first = month::firstDay(month, year);
    QVector<SheetKey> sheetKeys;
    sheetKeys.reserve(keys.size());
    for (const Key &k : keys)
        sheetKeys.push_back(auxiliaryKey(k.worker, k.kind, k.night, first));
    return HoursPosting::lockAllSql(sheetKeys);
}

// With no keys, only rows without a worker are removed. Because keysSql lists every auxiliary row
// of the month that has a worker, the delete clears all of the month's auxiliary rows.
QString deleteSql(const QVector<Key> &keys, int month, int year)
{
    const QString ours = keys.isEmpty()
        ? QStringLiteral("w_id is null")
        : QStringLiteral("w_id is null or (w_id, i_type, case when coalesce(i_night,0)<>0 then 1 "
                         "else 0 end) in %1")
              .arg(keyList(keys));
    // The rows go first in every rebuild, so this statement says, for the
    // change history, what wrote the sheet until the transaction ends.
    return QStringLiteral("with cause as (select %1 as c), gone as (delete from accounts_dep.h_tabel "
                          "where month=%2 and year=%3 and %4 and (%5) returning id) select (select c "
                          "from cause) as cause, count(*) as removed from gone")
        .arg(QLatin1String(writecause::rebuild), sql::integer(month), sql::integer(year),
             QLatin1String(kAuxiliaryRow), ours);
}

// Builds one row per key by turning the day totals into day columns: for day d the cell is the one
// total of that key and date, or null when there was no work that day. Example: 3 on the 2nd and
// 4.5 on the 10th give 3 and 4.5 in those day cells and null elsewhere. A key with only a stale
// sheet row has no totals, so it gets no new row.
QString insertSql(const QVector<Key> &keys, int month, int year)
{
    QStringList days, values;
    for (int d = 1; d <= 31; ++d) {
        days << sql::dayColumn(d);
        values << QStringLiteral("max(tim) filter (where day=%1)").arg(d);
    }
    return QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, month, year, %1, i_night) "
                          "select i_type, w_id, %2, %3, %4, i_night from (select w_id, i_type, "
                          "i_night, extract(day from d_date)::integer as day, tim from (%5) t where "
                          "(w_id, i_type, i_night) in %6) d group by w_id, i_type, i_night")
        .arg(days.join(QStringLiteral(", ")), sql::integer(month), sql::integer(year),
             values.join(QStringLiteral(", ")), dayTotals(month, year), keyList(keys));
}

} // namespace

// A total outside the int range throws before any statement that writes has been sent. Both most
// and least are checked because a negative total can fall below the minimum.
void AuxiliaryRebuild::run(int month, int year)
{
    Transaction tx(m_dm);
    const RowSet found = m_dm.control(keysSql(month, year));
    QVector<Key> keys;
    for (int r = 0; r < found.size(); ++r) {
        for (const char *column : {"most", "least"}) {
            const qlonglong total = found.value(r, QLatin1String(column)).toLongLong();
            if (total > std::numeric_limits<int>::max() || total < std::numeric_limits<int>::min())
                throw DbError(QStringLiteral("Часы за день (%1) не помещаются в табель.").arg(total));
        }
        keys.push_back({found.value(r, QStringLiteral("w_id")).toInt(),
                        found.value(r, QStringLiteral("i_type")).toInt(),
                        found.value(r, QStringLiteral("i_night")).toInt()});
    }
    // The locks, the rows rewritten and the commit in one round trip.
    QVector<Statement> rewrite;
    // Locking and inserting are skipped when there are no keys. The delete always runs, so rows
    // without a worker are still cleared.
    if (!keys.isEmpty())
        rewrite << Statement{QStringLiteral("Control"), lockSql(keys, month, year)};
    rewrite << Statement{QStringLiteral("Control"), deleteSql(keys, month, year)};
    if (!keys.isEmpty())
        rewrite << Statement{QStringLiteral("H_Tabel_ins"), insertSql(keys, month, year)};
    tx.commitWith(rewrite);
}

} // namespace tabel
