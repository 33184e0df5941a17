#include "timesheets/rebuild.h"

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
#include <utility>

namespace tabel {

namespace {

// Workers and shifts, (w_id, smena).
using Keys = QVector<std::pair<int, int>>;

// Rows of the two auxiliary kinds belong to their own journal; a row
// without a kind counts as piece-work, as its column default says.
QString pieceWorkRow(const QString &alias = QString())
{
    return QStringLiteral("coalesce(%1i_type,0) not in (7777, 7778)")
        .arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'));
}

QString monthRange(int month, int year, const QString &column)
{
    return QStringLiteral("%1>=%2 and %1<%3")
        .arg(column, sql::date(month::firstDay(month, year)),
             sql::date(month::nextFirstDay(month, year)));
}

QString keyList(const Keys &keys)
{
    QStringList pairs;
    pairs.reserve(keys.size());
    for (const auto &[worker, shift] : keys)
        pairs << QStringLiteral("(%1,%2)").arg(sql::integer(worker), sql::integer(shift));
    return QStringLiteral("(values %1)").arg(pairs.join(QLatin1Char(',')));
}

// Day totals of the month's entries, one row per worker, shift and date.
// A day whose entries carry no hours counts 0, as in a posting.
QString dayTotals(int month, int year, const QString &extra)
{
    return QStringLiteral("select w_id, smena, data, coalesce(sum(time),0) as tim from "
                          "accounts_dep.smena where %1 and %2 group by w_id, smena, data")
        .arg(monthRange(month, year, QStringLiteral("data")), extra);
}

QString keysSql(int month, int year)
{
    // Every key the rebuild may rewrite: those with entries and those with
    // rows. The extremes show a day that would not fit a cell.
    return QStringLiteral(
               "select w_id, smena, max(tim) as most, min(tim) as least from (%1 union all "
               "select w_id, smena, null, 0 from accounts_dep.h_tabel where month=%2 and year=%3 "
               "and %4 and w_id is not null and smena is not null) k group by w_id, smena "
               "order by w_id, smena")
        .arg(dayTotals(month, year, QStringLiteral("w_id is not null and smena is not null")),
             sql::integer(month), sql::integer(year), pieceWorkRow());
}

QString lockSql(const Keys &keys, int month, int year)
{
    // The posting's own lock keys, taken in its order so that a posting
    // holding two keys cannot deadlock with us.
    const QDate first = month::firstDay(month, year);
    QVector<SheetKey> sheetKeys;
    sheetKeys.reserve(keys.size());
    for (const auto &[worker, shift] : keys)
        sheetKeys.push_back(pieceWorkKey(worker, shift, first));
    return HoursPosting::lockAllSql(sheetKeys);
}

QString ownRows(const Keys &keys, int month, int year, const QString &alias)
{
    // Rows without a worker or shift are nobody's posting; they go too.
    const QString ours = keys.isEmpty()
        ? QStringLiteral("%1.w_id is null or %1.smena is null").arg(alias)
        : QStringLiteral("%1.w_id is null or %1.smena is null or (%1.w_id, %1.smena) in %2")
              .arg(alias, keyList(keys));
    return QStringLiteral("%1.month=%2 and %1.year=%3 and %4 and (%5)")
        .arg(alias, sql::integer(month), sql::integer(year),
             pieceWorkRow(alias),
             ours);
}

// The month's rows are brought in step where they stand rather than made
// anew: a row keeps its id, and a cell that holds its day's total already
// is not written, so the change history holds the cells the rebuild
// changed and nothing else. Each statement also tells the history that
// what it writes is the rebuild.
//
// First the rows that must go: rows of keys without entries in the month,
// rows without a worker or shift, and the younger of two rows of one key
// (two first postings that raced).
QString removeSql(const Keys &keys, int month, int year)
{
    return QStringLiteral(
               "with cause as (select %1 as c), gone as (delete from accounts_dep.h_tabel h where %2 "
               "and (h.w_id is null or h.smena is null or not exists (select 1 from accounts_dep.smena s "
               "where s.w_id=h.w_id and s.smena=h.smena and %3) or exists (select 1 from "
               "accounts_dep.h_tabel o where o.w_id=h.w_id and o.smena=h.smena and o.month=h.month and "
               "o.year=h.year and %4 and o.id<h.id)) returning h.id) "
               "select (select c from cause) as cause, count(*) as removed from gone")
        .arg(QLatin1String(writecause::rebuild), ownRows(keys, month, year, QStringLiteral("h")),
             monthRange(month, year, QStringLiteral("s.data")),
             pieceWorkRow(QStringLiteral("o")));
}

// Then every key with entries gets its day totals: the one row left is
// changed where it differs, a key without a row gets one.
QString writeSql(const Keys &keys, int month, int year)
{
    QStringList days, pivot, set, held, wanted;
    for (int d = 1; d <= 31; ++d) {
        const QString day = sql::dayColumn(d);
        days << day;
        pivot << QStringLiteral("max(tim) filter (where day=%1) as %2").arg(d).arg(day);
        set << QStringLiteral("%1=t.%1").arg(day);
        held << QStringLiteral("h.") + day;
        wanted << QStringLiteral("t.") + day;
    }
    // A row kept is a piece-work row of day work, as one made anew would be.
    for (const char *column : {"i_type", "i_night"}) {
        set << QStringLiteral("%1=0").arg(QLatin1String(column));
        held << QStringLiteral("h.") + QLatin1String(column);
    }
    const QString sameKey =
        QStringLiteral("h.w_id=t.w_id and h.smena=t.smena and h.month=%1 and h.year=%2 and %3")
            .arg(sql::integer(month), sql::integer(year),
                 pieceWorkRow(QStringLiteral("h")));
    return QStringLiteral(
               "with cause as (select %1 as c), totals as (select w_id, smena, %2 from (select w_id, "
               "smena, extract(day from data)::integer as day, tim from (%3) d) t group by w_id, smena), "
               "kept as (update accounts_dep.h_tabel h set %4 from totals t where %5 and (%6) is distinct "
               "from (%7) returning h.id), added as (insert into accounts_dep.h_tabel(smena, w_id, month, "
               "year, %8) select t.smena, t.w_id, %9, %10, %11 from totals t where not exists (select 1 "
               "from accounts_dep.h_tabel h where %5) returning id) select (select c from cause) as "
               "cause, (select count(*) from kept) as changed, (select count(*) from added) as added")
        .arg(QLatin1String(writecause::rebuild), pivot.join(QStringLiteral(", ")),
             dayTotals(month, year, QStringLiteral("(w_id, smena) in ") + keyList(keys)),
             set.join(QStringLiteral(", ")), sameKey, held.join(QStringLiteral(", ")),
             wanted.join(QStringLiteral(", ")) + QStringLiteral(", 0, 0"), days.join(QStringLiteral(", ")))
        .arg(sql::integer(month), sql::integer(year), wanted.join(QStringLiteral(", ")));
}

} // namespace

QVector<RowSet> MonthRebuild::run(int month, int year, const Progress &progress, const QVector<Statement> &reload)
{
    int done = 0;
    auto step = [&] {
        if (progress)
            progress(++done, stepCount);
    };
    QVector<RowSet> reloaded;
    {
        Transaction tx(m_dm);
        const RowSet found = m_dm.control(keysSql(month, year));
        Keys keys;
        for (int r = 0; r < found.size(); ++r) {
            const qlonglong most = found.value(r, QStringLiteral("most")).toLongLong();
            const qlonglong least = found.value(r, QStringLiteral("least")).toLongLong();
            // Cut down to fit, it would be a wrong figure in the sheet.
            for (const qlonglong total : {most, least})
                if (total > std::numeric_limits<int>::max() || total < std::numeric_limits<int>::min())
                    throw DbError(QStringLiteral("Часы за день (%1) не помещаются в табель.").arg(total));
            keys.push_back({found.value(r, QStringLiteral("w_id")).toInt(),
                            found.value(r, QStringLiteral("smena")).toInt()});
        }
        step();
        // The locks, the month's rows rewritten and the commit go in one
        // round trip, with the reload after it.
        QVector<Statement> rewrite;
        if (!keys.isEmpty())
            rewrite << Statement{QStringLiteral("Control"), lockSql(keys, month, year)};
        rewrite << Statement{QStringLiteral("DelSmena"), removeSql(keys, month, year)};
        if (!keys.isEmpty())
            rewrite << Statement{QStringLiteral("H_Tabel_ins"), writeSql(keys, month, year)};
        reloaded = tx.commitWith(rewrite, reload);
        reloaded.remove(0, rewrite.size());
        step();
        step();
        step();
    }
    step();
    return reloaded;
}

} // namespace tabel
