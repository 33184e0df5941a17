/*
 * Builds the SQL that reads the change history and turns its rows into a Page. Each statement is
 * one union of rows with the same columns, told apart by rec: 'h' rows carry a whole change, 'c'
 * the period's count, 'ws', 'us' and 'wk' the workstation, user and worker choices, and a single
 * kind letter a name for an id. recordSql reads the changes of one record, periodSql the newest
 * matching changes of a period with the count and the choices; Reader::read sorts every kind of
 * row into the page. Workstation and user keys are built alike in SQL and in workstationKey and
 * userKey, so a choice's key is the value filterSql compares the expression with.
 */
#include "history/changes.h"

#include "data/datamodule.h"
#include "data/resultset.h"
#include "data/sqltext.h"
#include "history/describe.h"

#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

namespace tabel::history {

namespace {

// The columns that hold an id of something with a name.
struct Reference
{
    // The history table_name the column belongs to.
    const char *table;
    // The key in the row's JSON whose value is read as the id.
    const char *column;
    // Where the id is looked up, and the letter its rows carry.
    NameKind kind;
};
// Each entry becomes one row of the values list in refsSql; a table with no entry here, such as
// person, gets no names looked up.
constexpr Reference kReferences[] = {
    {"smena", "w_id", NameKind::Worker},
    {"smena", "i_id", NameKind::Product},
    {"smena", "o_id", NameKind::Operation},
    {"fatigue", "id_p", NameKind::Worker},
    {"fatigue", "id_o", NameKind::OperationKind},
    {"fatigue", "id_nom", NameKind::Item},
    {"h_tabel", "w_id", NameKind::Worker},
    {"oper", "vid", NameKind::OperationKind},
    {"oper", "i_id", NameKind::Product},
    {"norm", "o_id", NameKind::Operation},
};

// The rec of a name row: refsSql stores it as the kind, namesSql returns it and kindOf reads it
// back.
char letter(NameKind kind)
{
    switch (kind) {
    case NameKind::Worker: return 'w';
    case NameKind::Operation: return 'o';
    case NameKind::Product: return 'i';
    case NameKind::OperationKind: return 'k';
    case NameKind::Item: return 'n';
    }
    // Reached for no listed kind; '?' matches no kind on the way back.
    return '?';
}

// Only a one-letter rec can be a kind, so "ws", "us" and "wk" are never taken for one, and "h" and
// "c" match no letter.
std::optional<NameKind> kindOf(const QString &rec)
{
    for (NameKind k : {NameKind::Worker, NameKind::Operation, NameKind::Product,
                       NameKind::OperationKind, NameKind::Item})
        if (rec.size() == 1 && rec.at(0) == QLatin1Char(letter(k)))
            return k;
    return std::nullopt;
}

const char *const kWorkstation =
    "coalesce(client_host, '') || '|' || coalesce(host(client_addr), '')";
// The operating system user with "o:" where known, else the database user with "d:"; the prefix
// keeps a system user and a database user of the same name apart.
const char *const kUser =
    "case when os_user is not null then 'o:' || os_user else 'd:' || coalesce(db_user, '') end";

// The history's columns as every reading returns them; the rows that carry
// names and filter choices fill rec, ref_id and name only.
const char *const kColumns =
    "id, (extract(epoch from changed_at) * 1000)::bigint as at_ms, table_name, row_id, action, "
    "changes::text as changes, row_key::text as row_key, worker, cause, program_role, "
    "host(client_addr) as client_addr, client_host, os_user, build, application, db_user";

// The sixteen nulls stand for the sixteen columns of kColumns, so these rows line up with the 'h'
// rows in the union; a column added to kColumns needs one more null here.
QString otherRow(const QString &rec, const QString &refId, const QString &name)
{
    return QStringLiteral("select %1, null, null, null, null, null, null, null, null, null, null, "
                          "null, null, null, null, null, null, %2, %3")
        .arg(rec, refId, name);
}

// An id read back as an integer where it fits one; NULL otherwise, so that
// a stray value can never fail the reading.
QString asInteger(const QString &column)
{
    return QStringLiteral("(case when %1 between -2147483648 and 2147483647 then %1::integer end)")
        .arg(column);
}

// Every id the listed changes name, by what it names: as the record is
// (its key after a change, its values when inserted or deleted) and before
// a change; every column that holds an id is a key column, so these are
// all. And the workers of the rows of `workers`.
QString refsSql(const QString &rows, const QString &workers)
{
    QStringList pairs;
    for (const Reference &r : kReferences)
        pairs << QStringLiteral("('%1', '%2', '%3')")
                     .arg(QLatin1String(r.table), QLatin1String(r.column), QChar::fromLatin1(letter(r.kind)));
    // For each history row and each reference of its table, two values are taken: the column from
    // row_key, or from changes when row_key is NULL, and element 0 of the column in changes; only
    // JSON numbers count. A smena row whose row_key holds w_id 15 and whose changes hold w_id as
    // an array starting with 12 adds ('w', 15) and ('w', 12). The union drops repeats.
    // Materialized, refs is computed once though namesSql reads it five times.
    return QStringLiteral(
               "refs as materialized (select distinct r.kind, x.v::numeric as ref_id from %1 h join (values "
               "%2) r(tbl, col, kind) on r.tbl = h.table_name cross join lateral (values "
               "(coalesce(h.row_key, h.changes) -> r.col), (h.changes -> r.col -> 0)) x(v) where jsonb_typeof(x.v) = 'number' union select 'w', worker from %3 where worker "
               "is not null)")
        .arg(rows, pairs.join(QStringLiteral(", ")), workers);
}

// The names of the ids in refs, one row each.
QString namesSql()
{
    // Persons, operations and operation kinds are joined through this cast, so a ref_id out of
    // range gives no name instead of an error.
    const QString id = asInteger(QStringLiteral("r.ref_id"));
    // One select per kind, each returning the kind letter, the id and the name. A worker is named
    // from accounts_dep.person, else cmn_contractor.person, and dropped when neither has him. An
    // operation is named by product mark, operation kind and "Готовая продукция" for naimen 0,
    // else "Заготовки", joined by "; " without missing parts. An id unknown to an inner-joined
    // table gives no row.
    return QStringList{
        otherRow(QStringLiteral("r.kind"), QStringLiteral("r.ref_id"),
                 QStringLiteral("coalesce(p.fio, c.s_caption)"))
            + QStringLiteral(" from refs r left join accounts_dep.person p on p.id = %1 left join "
                             "cmn_contractor.person c on c.id = r.ref_id where r.kind = 'w' and "
                             "coalesce(p.fio, c.s_caption) is not null")
                  .arg(id),
        otherRow(QStringLiteral("r.kind"), QStringLiteral("r.ref_id"),
                 QStringLiteral("concat_ws('; ', btrim(i.marka), btrim(v.vid), case when o.naimen = 0 "
                                "then 'Готовая продукция' else 'Заготовки' end)"))
            + QStringLiteral(" from refs r join accounts_dep.oper o on o.id = %1 left join "
                             "accounts_dep.izdel i on i.id = o.i_id left join accounts_dep.vid_oper v on "
                             "v.id = o.vid where r.kind = 'o'")
                  .arg(id),
        otherRow(QStringLiteral("r.kind"), QStringLiteral("r.ref_id"), QStringLiteral("btrim(i.marka)"))
            + QStringLiteral(" from refs r join accounts_dep.izdel i on i.id = r.ref_id where r.kind = 'i'"),
        otherRow(QStringLiteral("r.kind"), QStringLiteral("r.ref_id"), QStringLiteral("btrim(v.vid)"))
            + QStringLiteral(" from refs r join accounts_dep.vid_oper v on v.id = %1 where r.kind = 'k'")
                  .arg(id),
        otherRow(QStringLiteral("r.kind"), QStringLiteral("r.ref_id"), QStringLiteral("btrim(n.s_caption)"))
            + QStringLiteral(" from refs r join cmn_classifier.item n on n.id = r.ref_id where r.kind = 'n'"),
    }
        .join(QStringLiteral(" union all "));
}

QString periodBounds(const Filter &f)
{
    // The workstation's days, whatever time zone the server keeps.
    const qint64 from = QDateTime(f.from, QTime(0, 0)).toSecsSinceEpoch();
    // 1 to 31 March becomes local midnight of 1 March up to, not including, local midnight of 1
    // April, both as epoch seconds, which to_timestamp turns into the same instants on any server.
    const qint64 to = QDateTime(f.to.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    return QStringLiteral("changed_at >= to_timestamp(%1) and changed_at < to_timestamp(%2)")
        .arg(sql::integer(from), sql::integer(to));
}

QString filterSql(const Filter &f)
{
    QStringList terms;
    if (f.worker)
        terms << QStringLiteral("worker = %1").arg(sql::integer(*f.worker));
    if (!f.table.isEmpty())
        terms << QStringLiteral("table_name = %1").arg(sql::quoted(f.table));
    if (!f.workstation.isEmpty())
        terms << QStringLiteral("%1 = %2").arg(QLatin1String(kWorkstation), sql::quoted(f.workstation));
    if (!f.user.isEmpty())
        terms << QStringLiteral("%1 = %2").arg(QLatin1String(kUser), sql::quoted(f.user));
    // With every filter off the condition is "true", so the count and the page cover the whole
    // period.
    return terms.isEmpty() ? QStringLiteral("true") : terms.join(QStringLiteral(" and "));
}

std::optional<qlonglong> whole(const QVariant &v)
{
    return wholeNumber(v);
}

// A NULL column gives an empty object, and so does text that QJsonDocument does not read as a JSON
// object.
QJsonObject object(const QVariant &v)
{
    if (v.isNull())
        return {};
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}

} // namespace

// The table filter's choices, shown in this order after "Все"; built once on first use.
const QVector<QString> &tables()
{
    static const QVector<QString> all{QStringLiteral("smena"),  QStringLiteral("fatigue"),
                                      QStringLiteral("h_tabel"), QStringLiteral("oper"),
                                      QStringLiteral("vid_oper"), QStringLiteral("norm"),
                                      QStringLiteral("person")};
    return all;
}

// The same text kWorkstation builds in SQL, where a NULL column reads back as an empty string.
QString workstationKey(const Change &c)
{
    return c.host + QLatin1Char('|') + c.address;
}

// The same choice kUser makes, with an empty osUser taken as missing.
QString userKey(const Change &c)
{
    return c.osUser.isEmpty() ? QStringLiteral("d:") + c.dbUser : QStringLiteral("o:") + c.osUser;
}

// Every history row of one record, with no limit, then the names of each id those rows mention;
// the workers come from the same rows. No count row is returned.
QString recordSql(const QString &table, qlonglong rowId)
{
    return QStringLiteral("with page as materialized (select * from accounts_dep.history where "
                          "table_name = %1 and row_id = %2), %3 select 'h' as rec, %4, null::numeric "
                          "as ref_id, null::text as name from page union all %5")
        .arg(sql::quoted(table), sql::integer(rowId), refsSql(QStringLiteral("page"), QStringLiteral("page")),
             QLatin1String(kColumns), namesSql());
}

// The choices come from every group of g whatever its hits, so the lists show each worker,
// workstation and user of the period, also those the other filters exclude. The count sums hits, 0
// for an empty period: groups with 5, 0 and 12 matches give 17. The page is ordered newest first
// before the limit, so the limit keeps the newest. Thirteen markers are filled by two arg calls;
// the second fills the lowest ones still left, %10 to %13.
QString periodSql(const Filter &filter, int limit)
{
    // One period bounds both the groups and the page.
    const QString period = periodBounds(filter);
    // Used twice: in count's filter and in the page's where.
    const QString matches = filterSql(filter);
    // The period's changes are counted by who made them and about whom,
    // a few thousand groups however busy the month: the count and the
    // filters' choices come from those. Whole rows are read only for the
    // newest changes the filter matches.
    // Grouped by what the filter and the choices read, the table only when
    // the filter names one.
    return QStringLiteral(
               "with g as materialized (select worker, %1 as ws, %2 as us, count(*) filter (where %3) as "
               "hits from accounts_dep.history where %4 group by worker, client_host, client_addr, "
               "os_user, db_user%13), page as materialized (select * from accounts_dep.history "
               "where %4 and %3 order by changed_at desc, id desc%5), %6 select 'h' as rec, %7, "
               "null::numeric as ref_id, null::text as name from page union all %8 union all %9 union all "
               "%10 union all %11 union all %12")
        .arg(QLatin1String(kWorkstation), QLatin1String(kUser), matches, period,
             limit > 0 ? QStringLiteral(" limit %1").arg(limit) : QString(),
             refsSql(QStringLiteral("page"), QStringLiteral("g")), QLatin1String(kColumns),
             otherRow(QStringLiteral("'c'"), QStringLiteral("coalesce(sum(hits), 0)"), QStringLiteral("null"))
                 + QStringLiteral(" from g"),
             otherRow(QStringLiteral("'ws'"), QStringLiteral("null"), QStringLiteral("ws"))
                 + QStringLiteral(" from (select distinct ws from g) s"))
        .arg(otherRow(QStringLiteral("'us'"), QStringLiteral("null"), QStringLiteral("us"))
                 + QStringLiteral(" from (select distinct us from g) s"),
             otherRow(QStringLiteral("'wk'"), QStringLiteral("worker"), QStringLiteral("null"))
                 + QStringLiteral(" from (select distinct worker from g where worker is not null) s"),
             namesSql(), filter.table.isEmpty() ? QString() : QStringLiteral(", table_name"));
}

Page Reader::record(const QString &table, qlonglong rowId)
{
    Page page = read(recordSql(table, rowId));
    // A record's statement has no count row, so the total is the number of changes read.
    page.total = int(page.changes.size());
    return page;
}

Page Reader::period(const Filter &filter, int limit)
{
    return read(periodSql(filter, limit));
}

// One pass sends each row by its rec: changes are built, the count kept, choice keys collected and
// names added to page.names. The changes are then sorted, and the choices named and sorted.
Page Reader::read(const QString &sql)
{
    const RowSet rows = m_dm.select(QStringLiteral("History"), sql);
    Page page;
    QVector<qlonglong> workers;
    QVector<QString> workstations, users;
    // Positions of the columns that every kind of row uses; the 'h' columns are read by name.
    const int cRec = rows.columnIndex(QStringLiteral("rec"));
    const int cRef = rows.columnIndex(QStringLiteral("ref_id"));
    const int cName = rows.columnIndex(QStringLiteral("name"));
    for (int r = 0; r < rows.size(); ++r) {
        const QVector<QVariant> &row = rows.rows[r];
        const QString rec = row.value(cRec).toString();
        if (rec == QLatin1String("h")) {
            Change c;
            // A missing id or time reads as 0; a time of 0 gives the epoch's start.
            c.id = whole(rows.value(r, QStringLiteral("id"))).value_or(0);
            c.at = QDateTime::fromMSecsSinceEpoch(whole(rows.value(r, QStringLiteral("at_ms"))).value_or(0));
            c.table = rows.value(r, QStringLiteral("table_name")).toString();
            c.rowId = whole(rows.value(r, QStringLiteral("row_id")));
            const QString action = rows.value(r, QStringLiteral("action")).toString();
            // An empty action shows as '?'; otherwise only its first character is kept.
            c.action = action.isEmpty() ? QChar(QLatin1Char('?')) : action.at(0);
            c.changes = object(rows.value(r, QStringLiteral("changes")));
            c.rowKey = object(rows.value(r, QStringLiteral("row_key")));
            c.worker = whole(rows.value(r, QStringLiteral("worker")));
            c.cause = rows.value(r, QStringLiteral("cause")).toString();
            c.role = rows.value(r, QStringLiteral("program_role")).toString();
            c.address = rows.value(r, QStringLiteral("client_addr")).toString();
            c.host = rows.value(r, QStringLiteral("client_host")).toString();
            c.osUser = rows.value(r, QStringLiteral("os_user")).toString();
            c.build = rows.value(r, QStringLiteral("build")).toString();
            c.application = rows.value(r, QStringLiteral("application")).toString();
            c.dbUser = rows.value(r, QStringLiteral("db_user")).toString();
            page.changes.push_back(std::move(c));
        } else if (rec == QLatin1String("c")) {
            // The count travels in ref_id.
            page.total = int(whole(row.value(cRef)).value_or(0));
        } else if (rec == QLatin1String("ws")) {
            workstations.push_back(row.value(cName).toString());
        } else if (rec == QLatin1String("us")) {
            users.push_back(row.value(cName).toString());
        } else if (rec == QLatin1String("wk")) {
            // A worker that does not read as a whole number is left out of the choices.
            if (const auto w = whole(row.value(cRef)))
                workers.push_back(*w);
        } else if (const auto kind = kindOf(rec)) {
            // Names are kept without surrounding spaces.
            if (const auto id = whole(row.value(cRef)))
                page.names.add(*kind, *id, row.value(cName).toString().trimmed());
        }
    }
    // Newest first; one transaction's changes in the order they were made.
    std::sort(page.changes.begin(), page.changes.end(), [](const Change &a, const Change &b) {
        // The union returns its rows in no set order, so the page order is rebuilt here, by time
        // and then by id, both descending.
        return a.at != b.at ? a.at > b.at : a.id > b.id;
    });
    // Worker choices take their names from the same statement's name rows; refs also holds the
    // workers of g, so each one's name was looked up.
    for (const qlonglong w : workers)
        page.workers.push_back({QString::number(w), workerName(page.names, w)});
    for (const QString &key : workstations)
        page.workstations.push_back({key, workstationText(key)});
    for (const QString &key : users)
        page.users.push_back({key, userText(key)});
    // Choices are ordered by their shown text in the locale's order, not by key.
    auto byText = [](const Choice &a, const Choice &b) { return a.text.localeAwareCompare(b.text) < 0; };
    std::sort(page.workers.begin(), page.workers.end(), byText);
    std::sort(page.workstations.begin(), page.workstations.end(), byText);
    std::sort(page.users.begin(), page.users.end(), byText);
    return page;
}

} // namespace tabel::history
