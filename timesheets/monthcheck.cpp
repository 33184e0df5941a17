/*
 * Reconciles a month's journal entries against the piece-work and auxiliary sheets, the people
 * register, the operations' norms and the stored prices. MonthCheck::sql builds one PostgreSQL
 * statement: a chain of named subqueries, then a union all of branches. Each branch is built by
 * branch() so that it yields the same typed columns from kColumns, which lets the union line up.
 * run executes that statement, reads each row into a Finding, and passes it to describe(), which
 * fills the texts and the mend from the kind, the reason and the generic v1–v5 columns; their
 * meaning differs per kind. rebuildSheet and accept each act inside one transaction, and the
 * monthcheck functions format results for display.
 */
#include "timesheets/monthcheck.h"

#include "data/datamodule.h"
#include "data/sqltext.h"
#include "data/transaction.h"
#include "timesheets/auxiliaryrebuild.h"
#include "timesheets/month.h"
#include "timesheets/rebuild.h"

#include <QLocale>
#include <QStringList>
#include <map>
#include <utility>

namespace tabel {

namespace {

// The columns every branch of the check's statement gives, with the type
// a branch that has no value for one gives it as.
const std::pair<const char *, const char *> kColumns[] = {
    {"kind", "integer"}, {"reason", "integer"}, {"w_id", "bigint"}, {"d", "date"},
    {"day", "integer"},  {"smena", "integer"},  {"aux", "integer"},  {"night", "integer"},
    {"o_id", "bigint"},  {"i_id", "bigint"},    {"entry", "integer"}, {"ids", "text"},
    {"n", "bigint"},     {"jh", "bigint"},      {"sh", "bigint"},    {"money", "numeric"},
    {"v1", "text"},      {"v2", "text"},        {"v3", "text"},      {"v4", "text"},
    {"v5", "text"},
};

using Columns = std::map<QString, QString>;

// One branch of the union: the given expressions, a typed NULL for every
// other column.
QString branch(FindingKind kind, Reason reason, Columns given, const QString &from)
{
    // The kind is always overwritten. The reason argument is used only when the branch gave no
    // reason expression, so branches that compute a reason per row keep their own case expression.
    given[QStringLiteral("kind")] = QString::number(int(kind));
    if (!given.count(QStringLiteral("reason")))
        given[QStringLiteral("reason")] = QString::number(int(reason));
    QStringList select;
    // Columns follow kColumns' fixed order, not the map's order, so every branch has the same
    // column positions, as union all needs. A key in given that is not in kColumns is dropped.
    for (const auto &[name, type] : kColumns) {
        const QString column = QLatin1String(name);
        const auto it = given.find(column);
        // For example, {"w_id", "x.w_id"} becomes "(x.w_id)::bigint as w_id" and an absent w_id
        // becomes "null::bigint as w_id". The cast keeps every branch's column types equal.
        const QString expression = it != given.end()
            ? QStringLiteral("(%1)::%2").arg(it->second, QLatin1String(type))
            : QStringLiteral("null::%1").arg(QLatin1String(type));
        select << expression + QStringLiteral(" as ") + column;
    }
    return QStringLiteral("select %1 from %2").arg(select.join(QStringLiteral(", ")), from);
}

// Lists the 31 day cells of the sheet row alias in day order, so unnest with ordinality numbers
// each cell by its day, 1 to 31.
QString dayArray(const QString &alias)
{
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days << alias + QLatin1Char('.') + sql::dayColumn(d);
    return QStringLiteral("array[%1]").arg(days.join(QStringLiteral(", ")));
}

// Not accepted, as the journal colours them: any mark but the accepted
// ones and the hidden one.
const char *const kNotAccepted = "(%1.ok is null or %1.ok not in ('ok', 'да', 'ta'))";

// The same condition picks the NotAccepted findings and limits accept's update, so accept changes
// only entries the check would report.
QString notAccepted(const QString &alias)
{
    return QString::fromUtf8(kNotAccepted).arg(alias);
}

// Joins the ids with commas through sql::integer. An empty vector gives an empty string, and
// accept returns before it gets here with one.
QString idList(const QVector<int> &ids)
{
    QStringList out;
    out.reserve(ids.size());
    for (int id : ids)
        out << sql::integer(id);
    return out.join(QLatin1Char(','));
}

// Reads back the comma list that string_agg built. For example, "12,15,20" gives {12, 15, 20}. A
// null or empty value gives an empty vector, and a part that is not a number becomes 0.
QVector<int> parseIds(const QVariant &v)
{
    QVector<int> out;
    const QStringList parts = v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    out.reserve(parts.size());
    for (const QString &p : parts)
        out << p.toInt();
    return out;
}

// Keeps SQL null apart from zero, so describe can print "no entries" or "empty" instead of 0
// hours.
std::optional<qlonglong> optionalNumber(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

QString hours(qlonglong h)
{
    return QStringLiteral("%1 ч").arg(h);
}

// Kind 7778 gets the first name and any other value the second. A non-zero night adds the night
// suffix, and zero adds the day suffix.
QString auxKindText(int kind, int night)
{
    const QString name = kind == 7778 ? QStringLiteral("Ср. сдельная") : QStringLiteral("Хоз. работы");
    return name + (night ? QStringLiteral(", ночь") : QStringLiteral(", день"));
}

// An exact decimal from the server in the workstation's format, as is.
QString localDecimal(const QString &exact)
{
    QString out = exact;
    // Replaces only the decimal point, with no rounding and no grouping, so the server's digits
    // stay as given.
    out.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return out;
}

QString shortDecimal(const QString &exact)
{
    // "10.00" as 10, "1.2000" as 1,2: the norms' and factors' digits.
    QString t = exact;
    // Trims only when there is a point, so "100" stays whole. "10.00" goes to "10." and then "10".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return localDecimal(t);
}

const QString kRebuild = QStringLiteral("Перестроить табель");
const QString kOpenEntry = QStringLiteral("Открыть запись");

// The texts and the mend of a finding read from its row.
void describe(Finding &f, const RowSet &rows, int r)
{
    // The v1–v5 columns carry different data per kind, as each branch below sets them.
    auto text = [&](const char *column) { return rows.value(r, QLatin1String(column)).toString(); };
    const qlonglong n = rows.value(r, QStringLiteral("n")).toLongLong();
    switch (f.kind) {
    case FindingKind::SheetHours: {
        // A null journal value means the sheet has a cell but the journal has no entries for that
        // worker, shift and day.
        f.journal = f.journalHours ? hours(*f.journalHours) : QStringLiteral("записей нет");
        // The statement sets DayBeyondMonth when a sheet cell lies past the month's last day, and
        // that replaces the hours text.
        if (f.reason == Reason::DayBeyondMonth)
            f.journal = QStringLiteral("такого дня нет в месяце");
        f.sheet = f.sheetHours ? hours(*f.sheetHours) : QStringLiteral("пусто");
        // v1 holds how many sheet rows share this worker and shift. More than one means the cell
        // shown is their sum.
        const int sheetRows = text("v1").toInt();
        if (sheetRows > 1)
            f.sheet += QStringLiteral(" (строк табеля: %1)").arg(sheetRows);
        f.mend = Mend::RebuildSheet;
        f.suggestion = kRebuild;
        break;
    }
    case FindingKind::SheetRowMissing:
        f.count = int(n);
        // n is how many journal days have hours but no sheet row.
        f.journal = QStringLiteral("%1 за %2 дн.").arg(hours(f.journalHours.value_or(0))).arg(n);
        f.sheet = QStringLiteral("строки нет");
        f.mend = Mend::RebuildSheet;
        f.suggestion = kRebuild;
        break;
    case FindingKind::AuxiliaryHours:
        f.operationText = auxKindText(f.auxKind, f.night);
        if (f.reason == Reason::NoSheetRow) {
            f.count = int(n);
            f.journal = QStringLiteral("%1 за %2 дн.").arg(hours(f.journalHours.value_or(0))).arg(n);
            f.sheet = QStringLiteral("строки нет");
        } else {
            f.journal = f.journalHours ? hours(*f.journalHours) : QStringLiteral("записей нет");
            // The auxiliary branch sets no DayBeyondMonth reason, so the day is checked here
            // against the month's length, using the mon and yr columns that the final select adds.
            if (f.day > month::dayCount(rows.value(r, QStringLiteral("mon")).toInt(),
                                        rows.value(r, QStringLiteral("yr")).toInt()))
                f.journal = QStringLiteral("такого дня нет в месяце");
            f.sheet = f.sheetHours ? hours(*f.sheetHours) : QStringLiteral("пусто");
        }
        f.mend = Mend::RebuildSheet;
        f.suggestion = kRebuild;
        break;
    case FindingKind::NotAccepted:
        // count and the entries list come from the grouped ids, which accept later updates.
        f.count = int(n);
        f.journal = QStringLiteral("не принято записей: %1").arg(n);
        f.mend = Mend::Accept;
        f.suggestion = QStringLiteral("Принять");
        break;
    case FindingKind::Hidden:
        // The reason is the first case in the hid subquery that holds. The default covers a
        // missing product.
        switch (f.reason) {
        case Reason::MarkedHidden:
            f.journal = QStringLiteral("не показана: отметка ta");
            f.suggestion = QStringLiteral("Согласовать с мастером");
            break;
        case Reason::ShiftOutside:
            f.journal = QStringLiteral("не показана: смена %1").arg(text("v1"));
            break;
        case Reason::OperationGone:
            f.journal = QStringLiteral("не показана: операция удалена");
            break;
        case Reason::KindGone:
            f.journal = QStringLiteral("не показана: вид операции удалён");
            break;
        default:
            f.journal = QStringLiteral("не показана: изделие удалено");
            break;
        }
        // Only MarkedHidden sets its own suggestion. Every other reason gets the administrator
        // text.
        if (f.suggestion.isEmpty())
            f.suggestion = QStringLiteral("Сообщить администратору");
        // amount is the row's money rounded to two places as text.
        f.sheet = QStringLiteral("оплачено %1 р.").arg(monthcheck::money(f.amount));
        break;
    case FindingKind::WorkerIdentity: {
        f.count = int(n);
        f.journal = QStringLiteral("записей: %1, часов: %2").arg(n).arg(f.journalHours.value_or(0));
        const QString id = QString::number(f.worker);
        // Each reason comes from its own reg branch, and those conditions overlap. For example,
        // by_id=0 with by_code=2 yields both NoIdRow and CodeTwice for one worker.
        switch (f.reason) {
        case Reason::NotInRegister:
            f.sheet = QStringLiteral("нет в реестре людей: не виден в журнале и табелях");
            break;
        case Reason::NoIdRow:
            f.sheet = QStringLiteral("id %1 нет в реестре: выпадает из «Табель сделка», «Общий табель»")
                          .arg(id);
            break;
        case Reason::NoCodeRow: {
            // v1 is the worker's own code. v2 is the boolean text "true" or "false", telling
            // whether that code converts to an integer.
            const QVariant code = rows.value(r, QStringLiteral("v1"));
            QString own;
            if (code.isNull() || code.toString().trimmed().isEmpty())
                own = QStringLiteral("кода нет");
            else if (text("v2") == QLatin1String("true"))
                own = QStringLiteral("код %1").arg(code.toString().trimmed());
            else
                own = QStringLiteral("код «%1» не целое число").arg(code.toString());
            f.sheet = QStringLiteral("кода %1 нет в реестре (%2): выпадает из «Табель по сменам»")
                          .arg(id, own);
            break;
        }
        case Reason::CodeTwice:
            // v3 is how many register rows carry this code.
            f.sheet = QStringLiteral("код %1 у %2 строк реестра: в «Табель по сменам» часы ×%2")
                          .arg(id, text("v3"));
            break;
        default:
            f.sheet = QStringLiteral("id и код %1 у разных строк реестра: в журнале записи дважды")
                          .arg(id);
            break;
        }
        f.suggestion = QStringLiteral("Исправить реестр людей");
        break;
    }
    case FindingKind::DayOver24: {
        QStringList parts;
        // v1 holds "shift:hours" pairs. For example, "1:8,4:20" prints 1 — 8 and the label for
        // shift 4 — 20.
        for (const QString &p : text("v1").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList kv = p.split(QLatin1Char(':'));
            parts << QStringLiteral("%1 — %2").arg(kv.value(0) == QLatin1String("4")
                                                       ? QStringLiteral("перераб.")
                                                       : kv.value(0),
                                                   kv.value(1));
        }
        f.journal = QStringLiteral("%1; смены: %2").arg(hours(f.journalHours.value_or(0)),
                                                       parts.join(QStringLiteral(", ")));
        f.mend = Mend::OpenEntry;
        f.suggestion = kOpenEntry;
        break;
    }
    case FindingKind::FutureDate:
        // today is the date the statement was built with, returned as a column.
        f.journal = QStringLiteral("запись на %1, сегодня %2")
                        .arg(hours(f.journalHours.value_or(0)),
                             rows.value(r, QStringLiteral("today")).toDate().toString(
                                 QStringLiteral("dd.MM.yyyy")));
        f.mend = Mend::OpenEntry;
        f.suggestion = kOpenEntry;
        break;
    case FindingKind::PriceOffNorm:
        // For prices, v1 is the stored price, v2 the norm, v3 the factor, v4 the exact price
        // rounded to four places, and v5 the quantity less rejects.
        f.journal = f.reason == Reason::NoPrice
            ? QStringLiteral("цены нет; %1 шт.").arg(shortDecimal(text("v5")))
            : QStringLiteral("цена %1; %2 шт.").arg(shortDecimal(text("v1")), shortDecimal(text("v5")));
        // With a factor of 1 only the norm is shown. For example, norm 10.00 with factor 2.4
        // prints 10 × 2,4 = 24 under a comma locale.
        f.sheet = text("v3") == QLatin1String("1")
            ? QStringLiteral("по нормативу %1").arg(shortDecimal(text("v2")))
            : QStringLiteral("по нормативу %1 × %2 = %3")
                  .arg(shortDecimal(text("v2")), shortDecimal(text("v3")), shortDecimal(text("v4")));
        f.mend = Mend::OpenEntry;
        f.suggestion = QStringLiteral("Открыть, выбрать операцию");
        break;
    case FindingKind::OperationWithoutNorm:
        f.count = int(n);
        // n counts the month's entries for the operation and may be 0, because every operation
        // without a norm is listed.
        f.journal = n > 0 ? QStringLiteral("записей за месяц: %1").arg(n)
                          : QStringLiteral("записей за месяц нет");
        f.sheet = QStringLiteral("нет в списке «Цены»");
        f.mend = Mend::OpenNorms;
        f.suggestion = QStringLiteral("Завести норматив");
        break;
    case FindingKind::DuplicateWork: {
        f.count = int(n);
        QStringList numbers;
        // The ids arrive in ascending order from string_agg.
        for (int id : f.entries)
            numbers << QStringLiteral("№%1").arg(id);
        f.journal = QStringLiteral("%1 записи: %2").arg(n).arg(numbers.join(QStringLiteral(", ")));
        // v1 is the shared colour. A value of 0 or null is not printed.
        const int colour = text("v1").toInt();
        if (colour > 0)
            f.journal += QStringLiteral(", цвет %1").arg(colour);
        f.sheet = QStringLiteral("выработка и часы учтены %1 раза").arg(n);
        f.mend = Mend::OpenEntry;
        f.suggestion = kOpenEntry;
        break;
    }
    }
}

// Builds the operation label from the product, operation and kind joined in the final select. It
// is empty when both marka and vid are null. naimen 0 selects the first label and any other value
// the second.
QString operationText(const RowSet &rows, int r)
{
    const QVariant marka = rows.value(r, QStringLiteral("marka"));
    const QVariant vid = rows.value(r, QStringLiteral("vid"));
    if (marka.isNull() && vid.isNull())
        return QString();
    const QVariant naimen = rows.value(r, QStringLiteral("naimen"));
    QStringList parts{marka.toString().trimmed(), vid.toString().trimmed()};
    if (!naimen.isNull())
        parts << (naimen.toInt() == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки"));
    return parts.join(QStringLiteral("; "));
}

} // namespace

// The month is the half-open range from its first day up to the next month's first day. The day
// count bounds the sheet's day cells.
QString MonthCheck::sql(int month, int year, const QDate &today)
{
    const QString first = sql::date(month::firstDay(month, year));
    const QString next = sql::date(month::nextFirstDay(month, year));
    const QString m = sql::integer(month), y = sql::integer(year);
    const QString days = sql::integer(month::dayCount(month, year));
    // The register's code column, in the form sql::codeAsInteger gives it, is compared with worker
    // ids wherever a person is found by code.
    const QString code = sql::codeAsInteger(QStringLiteral("p.s_code"), QStringLiteral("t_id"));
    // A sheet row of the month, piece-work or auxiliary.
    const QString pieceRow = QStringLiteral("h.month=%1 and h.year=%2 and coalesce(h.i_type,0) not in "
                                            "(7777, 7778) and h.w_id is not null and h.smena is not null")
                                 .arg(m, y);
    // Auxiliary rows, unlike piece-work rows, do not need a shift.
    const QString auxRow = QStringLiteral("h.month=%1 and h.year=%2 and h.i_type in (7777, 7778) and "
                                          "h.w_id is not null")
                               .arg(m, y);
    // The night flag as the auxiliary editor writes it, 0 or 1.
    const QString auxNight = QStringLiteral("case when coalesce(h.i_night,0)<>0 then 1 else 0 end");
    // Gives a date only for days 1 to the month's length. A sheet cell past that gives null.
    const QString dayDate = QStringLiteral("case when x.day between 1 and %1 then make_date(%2, %3, "
                                           "x.day) end")
                                .arg(days, y, m);
    using K = FindingKind;
    using R = Reason;
    // Lists ids in ascending order, the form parseIds reads back.
    const QString idsOf = QStringLiteral("string_agg(s.id::text, ',' order by s.id)");

    // Later subqueries refer to earlier ones by name, so the order of these entries must be kept.
    QStringList with;
    // The month's entries.
    with << QStringLiteral("s as (select id, w_id, i_id, o_id, cena, kol_vo, brak, data, smena, "
                           "color, time, ok from accounts_dep.smena where data>=%1 and data<%2)")
                .arg(first, next);
    // The piece-work sheet: its rows per worker and shift, its day cells
    // with every row of a key added, as the printed sheet adds them.
    with << QStringLiteral("hrow as (select h.w_id, h.smena, count(*) as nrows from "
                           "accounts_dep.h_tabel h where %1 group by h.w_id, h.smena)")
                .arg(pieceRow);
    // Adds the same day cell across all sheet rows of a worker and shift.
    with << QStringLiteral("hcell as (select h.w_id, h.smena, c.day::integer as day, sum(c.v) as v, "
                           "count(*) as nrows from accounts_dep.h_tabel h cross join lateral "
                           "unnest(%1) with ordinality as c(v, day) where %2 and c.v is not null "
                           "group by h.w_id, h.smena, c.day)")
                .arg(dayArray(QStringLiteral("h")), pieceRow);
    // Journal hours are summed per worker, shift and date, then keyed by day number to match the
    // sheet cells.
    with << QStringLiteral("jday as (select w_id, smena, extract(day from data)::integer as day, "
                           "sum(time) as tim from s where w_id is not null and smena is not null "
                           "group by w_id, smena, data)");
    // The full join keeps days found on only one side. Null and zero compare equal, so a missing
    // cell against 0 hours is not a difference.
    with << QStringLiteral("hdiff as (select coalesce(c.w_id, j.w_id) as w_id, coalesce(c.smena, "
                           "j.smena) as smena, coalesce(c.day, j.day) as day, j.tim, c.v from hcell "
                           "c full join jday j on j.w_id=c.w_id and j.smena=c.smena and j.day=c.day "
                           "where coalesce(c.v,0)<>coalesce(j.tim,0))");
    // The auxiliary sheet rows and works the same way, by worker, kind and
    // night flag.
    with << QStringLiteral("f as (select id, id_p::bigint as w_id, id_o::integer as aux, "
                           "case when coalesce(i_night,0)<>0 then 1 else 0 end as night, d_date, cnt from "
                           "accounts_dep.fatigue where "
                           "d_date>=%1 and d_date<%2 and id_o in (7777, 7778) and id_p is not null)")
                .arg(first, next);
    // One row per worker, kind and night flag that has an auxiliary sheet row at all. It decides
    // between a cell difference and a missing row.
    with << QStringLiteral("arow as (select h.w_id, h.i_type as aux, %2 as night "
                           "from accounts_dep.h_tabel h where %1 group by 1, 2, 3)")
                .arg(auxRow, auxNight);
    with << QStringLiteral("acell as (select h.w_id, h.i_type as aux, %3 as night, "
                           "c.day::integer as day, sum(c.v) as v from accounts_dep.h_tabel h cross "
                           "join lateral unnest(%1) with ordinality as c(v, day) where %2 and c.v is "
                           "not null group by 1, 2, 3, 4)")
                .arg(dayArray(QStringLiteral("h")), auxRow, auxNight);
    // Sums the auxiliary quantities per worker, kind, night flag and date.
    with << QStringLiteral("fday as (select w_id, aux, night, extract(day from d_date)::integer as "
                           "day, sum(cnt) as tim from f group by w_id, aux, night, d_date)");
    // Uses the same full join and the same null-as-zero comparison as hdiff.
    with << QStringLiteral("adiff as (select coalesce(c.w_id, j.w_id) as w_id, coalesce(c.aux, "
                           "j.aux) as aux, coalesce(c.night, j.night) as night, coalesce(c.day, "
                           "j.day) as day, j.tim, c.v from acell c full join fday j on j.w_id=c.w_id "
                           "and j.aux=c.aux and j.night=c.night and j.day=c.day where "
                           "coalesce(c.v,0)<>coalesce(j.tim,0))");
    // Why the journal does not show an entry, the first reason that holds.
    with << QStringLiteral(
                "hid as (select s.*, case when s.ok='ta' then %1 when s.smena is null or s.smena "
                "not between 1 and 4 then %2 when o.id is null then %3 when v.id is null then %4 "
                "when not exists (select 1 from accounts_dep.izdel i where i.id=s.i_id) then %5 end "
                "as reason from s left join accounts_dep.oper o on o.id=s.o_id left join "
                "accounts_dep.vid_oper v on v.id=o.vid)")
                .arg(int(R::MarkedHidden))
                .arg(int(R::ShiftOutside))
                .arg(int(R::OperationGone))
                .arg(int(R::KindGone))
                .arg(int(R::ProductGone));
    // The month's workers and how the people register finds each: by id
    // (the piece-work and general sheets), by code (the hours sheet, the
    // printed sheet, the worker reports).
    with << QStringLiteral("wk as (select w_id::bigint as w_id from s where w_id is not null union "
                           "select w_id from accounts_dep.h_tabel h where h.month=%1 and h.year=%2 "
                           "and h.w_id is not null union select w_id from f)")
                .arg(m, y);
    // Counts each worker's entries and total hours, shown with the identity findings.
    with << QStringLiteral("ws as (select w_id::bigint as w_id, count(*) as entries, sum(time) as "
                           "tim from s where w_id is not null group by w_id)");
    // by_id counts register rows with the worker's id. by_code counts rows whose code equals the
    // id, and other_code counts those among them that are a different row. own_code is the code of
    // the row found by id.
    with << QStringLiteral(
                "reg as (select w.w_id, (select count(*) from cmn_contractor.person p where "
                "p.id=w.w_id) as by_id, (select p.s_code from cmn_contractor.person p where "
                "p.id=w.w_id) as own_code, (select count(*) from cmn_contractor.person p where %1=w.w_id) "
                "as by_code, (select count(*) from cmn_contractor.person p where %1=w.w_id and "
                "p.id<>w.w_id) as other_code, coalesce(ws.entries, 0) as entries, ws.tim from wk w "
                "left join ws on ws.w_id=w.w_id)")
                .arg(code);
    // Hours per worker, date and shift. DayOver24 adds them per date and lists them per shift.
    with << QStringLiteral("dshift as (select w_id, data, smena, sum(time) as t from s where w_id is "
                           "not null group by w_id, data, smena)");
    // The operation's pay price: its lowest norm, with the factors of the
    // entry's day and shift.
    with << QStringLiteral(
                "np as (select o_id, min(price) as price from accounts_dep.norm where o_id in "
                "(select o_id from s) group by o_id)");
    // The factor is 2 on ISO days 6 and 7, times 1.2 for shift 3 or 1.5 for shift 4. For example,
    // norm 10 on a Saturday shift 3 gives exact 24. Entries whose operation has no norm drop out
    // in the join.
    with << QStringLiteral(
                "priced as (select s.*, n.price::numeric as base, x.factor, n.price::numeric * "
                "x.factor as exact from s join np n on n.o_id=s.o_id cross join lateral (select "
                "(case when extract(isodow from s.data) in (6, 7) then 2 else 1 end * case s.smena "
                "when 3 then 1.2 when 4 then 1.5 else 1 end)::numeric as factor) x)");

    QStringList branches;
    // Only days whose worker and shift have a sheet row are taken. A key with no row goes to
    // SheetRowMissing instead.
    branches << branch(K::SheetHours, R::None,
                       {{"reason", QStringLiteral("case when x.day>%1 then %2 else 0 end")
                                       .arg(days)
                                       .arg(int(R::DayBeyondMonth))},
                        {"w_id", "x.w_id"},
                        {"d", dayDate},
                        {"day", "x.day"},
                        {"smena", "x.smena"},
                        {"jh", "x.tim"},
                        {"sh", "x.v"},
                        {"v1", "r.nrows"}},
                       QStringLiteral("hdiff x join hrow r on r.w_id=x.w_id and r.smena=x.smena"));
    // Keys whose journal hours add up to zero are not reported.
    branches << branch(K::SheetRowMissing, R::None,
                       {{"w_id", "j.w_id"}, {"smena", "j.smena"}, {"jh", "sum(j.tim)"}, {"n", "count(*)"}},
                       QStringLiteral("jday j where not exists (select 1 from hrow r where "
                                      "r.w_id=j.w_id and r.smena=j.smena) group by j.w_id, j.smena "
                                      "having sum(j.tim)<>0"));
    // Only days whose worker, kind and night flag have an auxiliary sheet row are taken.
    branches << branch(K::AuxiliaryHours, R::None,
                       {{"w_id", "x.w_id"},
                        {"d", dayDate},
                        {"day", "x.day"},
                        {"aux", "x.aux"},
                        {"night", "x.night"},
                        {"jh", "x.tim"},
                        {"sh", "x.v"}},
                       QStringLiteral("adiff x where exists (select 1 from arow r where "
                                      "r.w_id=x.w_id and r.aux=x.aux and r.night=x.night)"));
    // The auxiliary counterpart of SheetRowMissing, again skipping zero totals.
    branches << branch(K::AuxiliaryHours, R::NoSheetRow,
                       {{"w_id", "j.w_id"},
                        {"aux", "j.aux"},
                        {"night", "j.night"},
                        {"jh", "sum(j.tim)"},
                        {"n", "count(*)"}},
                       QStringLiteral("fday j where not exists (select 1 from arow r where "
                                      "r.w_id=j.w_id and r.aux=j.aux and r.night=j.night) group by "
                                      "j.w_id, j.aux, j.night having sum(j.tim)<>0"));
    // One finding per date and shift, pointing at the lowest entry id, with every id kept for
    // accepting.
    branches << branch(K::NotAccepted, R::None,
                       {{"d", "s.data"}, {"day", "extract(day from s.data)"}, {"smena", "s.smena"},
                        {"n", "count(*)"}, {"ids", idsOf}, {"entry", "min(s.id)"}},
                       QStringLiteral("s where %1 group by s.data, s.smena").arg(notAccepted("s")));
    // A finding of one entry, s, and what it adds.
    auto ofEntry = [](Columns extra) {
        // The std::map range insert does not overwrite existing keys, so any column that extra
        // already sets keeps extra's value.
        const Columns entry = {{"w_id", "s.w_id"}, {"d", "s.data"}, {"day", "extract(day from s.data)"},
                               {"smena", "s.smena"}, {"o_id", "s.o_id"}, {"i_id", "s.i_id"},
                               {"entry", "s.id"}, {"ids", "s.id"}, {"jh", "s.time"}};
        extra.insert(entry.begin(), entry.end());
        return extra;
    };
    // Money is the quantity less rejects times the stored price, shown as paid for the hidden
    // entry.
    branches << branch(K::Hidden, R::None,
                       ofEntry({{"reason", "s.reason"},
                                {"money", "(s.kol_vo-s.brak)*s.cena::numeric"},
                                {"v1", "s.smena"}}),
                       QStringLiteral("hid s where s.reason is not null"));
    // Every identity branch reads reg, with its own condition put in here.
    const QString identity = QStringLiteral("reg x where %1");
    const Columns person = {{"w_id", "x.w_id"}, {"n", "x.entries"}, {"jh", "x.tim"}};
    // Adds the person columns under the same insert rule as ofEntry, so keys already in extra keep
    // their value.
    auto withPerson = [&person](Columns extra) {
        extra.insert(person.begin(), person.end());
        return extra;
    };
    branches << branch(K::WorkerIdentity, R::NotInRegister, person,
                       identity.arg(QStringLiteral("x.by_id=0 and x.by_code=0")));
    branches << branch(K::WorkerIdentity, R::NoIdRow, person,
                       identity.arg(QStringLiteral("x.by_id=0 and x.by_code>0")));
    branches << branch(
        K::WorkerIdentity, R::NoCodeRow,
        withPerson({{"v1", "x.own_code"},
                    // Whether the worker's own code is a whole number at all.
                    {"v2", QStringLiteral("%1 is not null")
                               .arg(sql::codeAsInteger(QStringLiteral("x.own_code"), QStringLiteral("bigint")))}}),
        identity.arg(QStringLiteral("x.by_id>0 and x.by_code=0")));
    branches << branch(K::WorkerIdentity, R::CodeTwice, withPerson({{"v3", "x.by_code"}}),
                       identity.arg(QStringLiteral("x.by_code>1")));
    branches << branch(K::WorkerIdentity, R::TwoNames, person,
                       identity.arg(QStringLiteral("x.by_id>0 and x.other_code>0")));
    // A worker's day is reported when the summed shift hours exceed 24. It points at the entry
    // with the most hours, with ties going to the lowest id.
    branches << branch(
        K::DayOver24, R::None,
        {{"w_id", "x.w_id"},
         {"d", "x.data"},
         {"day", "extract(day from x.data)"},
         {"jh", "sum(x.t)"},
         {"v1", "string_agg(coalesce(x.smena::text, '?') || ':' || coalesce(x.t, 0)::text, ',' order "
                "by x.smena)"},
         {"entry", "(select s.id from s where s.w_id=x.w_id and s.data=x.data order by s.time desc "
                   "nulls last, s.id limit 1)"}},
        QStringLiteral("dshift x group by x.w_id, x.data having sum(x.t)>24"));
    // Entries dated after the today passed in.
    branches << branch(K::FutureDate, R::None, ofEntry({}),
                       QStringLiteral("s where s.data>%1").arg(sql::date(today)));
    // A price within rounding of the exact one is the norm's: the editor
    // stores four decimals.
    branches << branch(
        K::PriceOffNorm, R::None,
        ofEntry({{"reason", QStringLiteral("case when s.cena is null then %1 else 0 end").arg(int(R::NoPrice))},
         {"money", "(s.kol_vo-s.brak)*(coalesce(s.cena::numeric, 0)-round(s.exact, 4))"},
         {"v1", "s.cena::numeric"},
         {"v2", "s.base"},
         {"v3", "s.factor"},
         {"v4", "round(s.exact, 4)"},
         {"v5", "s.kol_vo-s.brak"}}),
        QStringLiteral("priced s where s.cena is null or abs(s.cena::numeric-s.exact)>0.00005"));
    // Takes every operation in the table, not only those of the month's entries.
    branches << branch(K::OperationWithoutNorm, R::None,
                       {{"o_id", "o.id"}, {"i_id", "o.i_id"},
                        {"n", "(select count(*) from s where s.o_id=o.id)"}},
                       QStringLiteral("accounts_dep.oper o where not exists (select 1 from "
                                      "accounts_dep.norm n where n.o_id=o.id)"));
    // Entries match when worker, date, shift, operation, product and colour are all equal. Rows
    // with a null colour group together. The highest id is opened.
    branches << branch(K::DuplicateWork, R::None,
                       {{"w_id", "s.w_id"},
                        {"d", "s.data"},
                        {"day", "extract(day from s.data)"},
                        {"smena", "s.smena"},
                        {"o_id", "s.o_id"},
                        {"i_id", "s.i_id"},
                        {"entry", "max(s.id)"},
                        {"ids", idsOf},
                        {"n", "count(*)"},
                        {"jh", "sum(s.time)"},
                        {"v1", "s.color"}},
                       QStringLiteral("s group by s.w_id, s.data, s.smena, s.o_id, s.i_id, s.color "
                                      "having count(*)>1"));

    // Names: the department's own list first, then the register by id,
    // then by code. The money exact, as text, with the kind's month total.
    return QStringLiteral(
               "with %1 select k.*, coalesce(wp.fio, (select p.s_caption from cmn_contractor.person p "
               "where p.id=k.w_id), (select min(p.s_caption) from cmn_contractor.person p where "
               "%2=k.w_id)) as fio, i.marka, v.vid, o.naimen, round(k.money, 2)::text as amount, "
               "round(sum(k.money) over (partition by k.kind), 2)::text as kind_total, %3 as mon, %4 "
               "as yr, %5 as today from (%6) k left join accounts_dep.person wp on wp.id=k.w_id left "
               "join accounts_dep.oper o on o.id=k.o_id left join accounts_dep.vid_oper v on "
               "v.id=o.vid left join accounts_dep.izdel i on i.id=coalesce(k.i_id, o.i_id) order by "
               "k.kind, k.d nulls first, k.day, k.smena, k.aux, k.night, fio, k.w_id, k.entry, k.o_id")
        .arg(with.join(QStringLiteral(", ")), code, m, y, sql::date(today),
             branches.join(QStringLiteral(" union all ")));
}

// Reads each row in the statement's order and keeps that order in findings.
MonthCheckResult MonthCheck::run(int month, int year, const QDate &today)
{
    MonthCheckResult out;
    out.month = month;
    out.year = year;
    out.today = today;
    // The whole check is a single query, so all findings come from one read.
    const RowSet rows = m_dm.select(QStringLiteral("MonthCheck"), sql(month, year, today));
    out.findings.reserve(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        Finding f;
        f.kind = FindingKind(rows.value(r, QStringLiteral("kind")).toInt());
        f.reason = Reason(rows.value(r, QStringLiteral("reason")).toInt());
        f.worker = rows.value(r, QStringLiteral("w_id")).toLongLong();
        f.workerName = rows.value(r, QStringLiteral("fio")).toString().trimmed();
        // A worker with no name anywhere is shown by number.
        if (f.worker != 0 && f.workerName.isEmpty())
            f.workerName = QStringLiteral("№%1").arg(f.worker);
        f.date = rows.value(r, QStringLiteral("d")).toDate();
        f.day = rows.value(r, QStringLiteral("day")).toInt();
        f.shift = rows.value(r, QStringLiteral("smena")).toInt();
        f.auxKind = rows.value(r, QStringLiteral("aux")).toInt();
        f.night = rows.value(r, QStringLiteral("night")).toInt();
        f.operation = rows.value(r, QStringLiteral("o_id")).toInt();
        f.operationText = operationText(rows, r);
        f.entry = rows.value(r, QStringLiteral("entry")).toInt();
        f.entries = parseIds(rows.value(r, QStringLiteral("ids")));
        f.journalHours = optionalNumber(rows.value(r, QStringLiteral("jh")));
        f.sheetHours = optionalNumber(rows.value(r, QStringLiteral("sh")));
        f.amount = rows.value(r, QStringLiteral("amount")).toString();
        describe(f, rows, r);
        // counts is indexed by the kind's integer value.
        ++out.counts[size_t(f.kind)];
        // kind_total is a window sum that is equal on every PriceOffNorm row, so any row gives the
        // month's price difference.
        if (f.kind == FindingKind::PriceOffNorm)
            out.priceDifference = rows.value(r, QStringLiteral("kind_total")).toString();
        out.findings.push_back(std::move(f));
    }
    return out;
}

// Concatenates the entry ids of every NotAccepted finding, in finding order.
QVector<int> MonthCheckResult::unaccepted() const
{
    QVector<int> out;
    for (const Finding &f : findings)
        if (f.kind == FindingKind::NotAccepted)
            out += f.entries;
    return out;
}

// Both rebuilds run in one transaction and are committed only after both return.
void MonthCheck::rebuildSheet(int month, int year)
{
    Transaction tx(m_dm);
    MonthRebuild(m_dm).run(month, year);
    AuxiliaryRebuild(m_dm).run(month, year);
    tx.commit();
}

// Returns the number of rows execute reports. Entries already accepted are skipped by the
// notAccepted condition, so repeated ids change nothing.
int MonthCheck::accept(const QVector<int> &entries)
{
    if (entries.isEmpty())
        return 0;
    Transaction tx(m_dm);
    const int n = m_dm.execute(
        QStringLiteral("Smena_ok"),
        QStringLiteral("update accounts_dep.smena s set ok='ok' where s.id in (%1) and %2")
            .arg(idList(entries), notAccepted(QStringLiteral("s"))));
    tx.commit();
    return n;
}

namespace monthcheck {

// Gives a display title per kind. A value outside the enum gives an empty string.
QString kindTitle(FindingKind kind)
{
    switch (kind) {
    case FindingKind::SheetHours:
        return QStringLiteral("Табель ≠ журнал");
    case FindingKind::SheetRowMissing:
        return QStringLiteral("Нет строки табеля");
    case FindingKind::AuxiliaryHours:
        return QStringLiteral("Хоз. работы ≠ табель");
    case FindingKind::NotAccepted:
        return QStringLiteral("Не принято");
    case FindingKind::Hidden:
        return QStringLiteral("Скрыто в журнале");
    case FindingKind::WorkerIdentity:
        return QStringLiteral("Рабочий в реестре");
    case FindingKind::DayOver24:
        return QStringLiteral("Больше 24 ч в день");
    case FindingKind::FutureDate:
        return QStringLiteral("Дата в будущем");
    case FindingKind::PriceOffNorm:
        return QStringLiteral("Цена не по нормативу");
    case FindingKind::OperationWithoutNorm:
        return QStringLiteral("Операция без норматива");
    case FindingKind::DuplicateWork:
        return QStringLiteral("Внесено дважды");
    }
    return QString();
}

// Lists every kind, including those with no findings, and adds the price difference when prices
// differ.
QString summary(const MonthCheckResult &result)
{
    QStringList parts;
    for (int k = 0; k < findingKindCount; ++k) {
        const FindingKind kind = FindingKind(k);
        QString part = QStringLiteral("%1: %2").arg(kindTitle(kind)).arg(result.count(kind));
        if (kind == FindingKind::PriceOffNorm && result.count(kind) > 0)
            part += QStringLiteral(" (разница %1 р.)").arg(money(result.priceDifference));
        parts << part;
    }
    const QString head = result.findings.isEmpty()
        ? QStringLiteral("Расхождений нет.")
        : QStringLiteral("Найдено: %1.").arg(result.findings.size());
    return head + QLatin1Char(' ') + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

// Shift 0, meaning no shift read, prints nothing, and shift 4 has its own label.
QString shiftText(int shift)
{
    if (shift == 0)
        return QString();
    if (shift == 4)
        return QStringLiteral("Перераб.");
    return QString::number(shift);
}

// Shows the date if the row had one, otherwise the day number, as for a sheet cell past the
// month's end.
QString dateText(const Finding &f)
{
    if (f.date.isValid())
        return f.date.toString(QStringLiteral("dd.MM.yyyy"));
    if (f.day > 0)
        return QStringLiteral("день %1").arg(f.day);
    return QString();
}

// An empty amount, from a null in the statement, prints nothing.
QString money(const QString &exact)
{
    if (exact.isEmpty())
        return QString();
    return localDecimal(exact);
}

QString title(const MonthCheckResult &result)
{
    return QStringLiteral("Сверка месяца: %1 %2").arg(month::name(result.month)).arg(result.year);
}

} // namespace monthcheck

} // namespace tabel
