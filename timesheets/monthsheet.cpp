/*
 * Builds the statements of the monthly timesheet's sheets and totals, and a table of modes that
 * gives each sheet its query name, caption, name width, flags and count of date ranges. MonthSheet
 * makes one ResultSet per mode, plus the years list and four totals, at construction. load stores
 * the month and closes the current sheet and totals; reread then fetches all five in one batch.
 * setMode only changes which ResultSet sheet() returns. Each month range runs from the month's
 * first day up to, not including, the next month's first day.
 */
#include "timesheets/monthsheet.h"

#include "data/datamodule.h"
#include "timesheets/month.h"

#include <QStringList>
#include <stdexcept>

namespace tabel {

namespace {

// Each rangeCount matches the highest d_date pair its statement names: the piece sheet and both
// auxiliary sheets use d_date1..d_date6, so 3, and the general sheet also uses d_date7 and
// d_date8, so 4. The order of entries is the order of MonthSheet's sheets.
const SheetModeInfo kModes[] = {
    {SheetMode::PieceWork, QStringLiteral("H_Tabel0"), QStringLiteral("Табель сделка (27)"), 304,
     false, 3, &monthsheet::pieceWorkSql},
    {SheetMode::General, QStringLiteral("H_Tabel_all"), QStringLiteral("Общий табель (27)"), 304,
     false, 4, &monthsheet::generalSql},
    {SheetMode::Auxiliary, QStringLiteral("H_Tabel7777"), QStringLiteral("Табель хоз. работы (27)"),
     208, true, 3, &monthsheet::auxiliaryWorkSql},
    {SheetMode::AveragePiece, QStringLiteral("H_Tabel7778"),
     QStringLiteral("Табель ср. сдельная (27)"), 208, true, 3, &monthsheet::averagePieceSql},
};

// Fills the %1 slot with 31 columns; for day 5 the term is sum(coalesce(h.d5,0)) d5, so a worker's
// sheet rows are added up and an empty day counts 0.
QString daySums()
{
    QStringList terms;
    for (int d = 1; d <= 31; ++d)
        terms << QStringLiteral("sum(coalesce(h.d%1,0)) d%1").arg(d);
    return terms.join(QStringLiteral(", "));
}

} // namespace

const SheetModeInfo &sheetModeInfo(SheetMode mode)
{
    for (const SheetModeInfo &m : kModes)
        if (m.mode == mode)
            return m;
    throw std::out_of_range("unknown timesheet mode");
}

namespace monthsheet {

// Only sheet rows of type 0; earnings are (kol_vo - brak) times cena over the month's shift
// entries, and the hourly rate is 0 when the hours sum to 0.
QString pieceWorkSql()
{
    return QStringLiteral(
               "select p.s_caption fio, p.id,h.i_type, (select sum(s.time) from accounts_dep.smena s "
               "where s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id) i_time, (select "
               "sum((s.kol_vo-s.brak)*s.cena::numeric)::numeric(10,2)from accounts_dep.smena s where "
               "s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id) f_price, (select case when "
               "coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else "
               "coalesce(sum((s.kol_vo-s.brak)*s.cena::numeric)/sum(time),0)::numeric(10,2) end from "
               "accounts_dep.smena s where s.data<:d_date5 and s.data>=:d_date6 and s.w_id=p.id) "
               "average_price, %1 from  cmn_contractor.person p, accounts_dep.h_tabel h where "
               "h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=0 group by p.id, "
               "p.s_caption, h.i_type order by fio")
        .arg(daySums());
}

// One line per worker over rows of every type, since the grouping leaves out h.i_type; each part
// is coalesced to 0 so either kind alone still gives a figure.
QString generalSql()
{
    return QStringLiteral(
               "select p.s_caption fio, p.id, coalesce((select sum(s.time) from accounts_dep.smena "
               "s where s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id),0)+ coalesce((select "
               "sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date7 and "
               "f.d_date>=:d_date8 and f.id_p=p.id),0) i_time, coalesce((select "
               "sum((s.kol_vo-s.brak)*s.cena::numeric)::numeric(10,2)from accounts_dep.smena s where "
               "s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id),0)+  coalesce((select "
               "sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f where "
               "f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id),0) f_price, %1 from  "
               "cmn_contractor.person p, accounts_dep.h_tabel h where h.year=:i_year and "
               "h.month=:i_month and h.w_id=p.id group by p.id, p.s_caption order by fio")
        .arg(daySums());
}

// The kind is written in as a number, into both the entry filters and the sheet row type; %2 takes
// the day sums.
QString auxiliarySql(int kind)
{
    // A line per worker and night flag: the days from the sheet rows of
    // the kind, the figures from the entries of the kind and flag.
    return QStringLiteral(
               "select p.s_caption fio, p.id,h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' "
               "end as s_night, h.i_night, (select sum(f.cnt) from accounts_dep.fatigue f where "
               "f.d_date<:d_date1 and f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 and "
               "f.i_night=h.i_night) i_time, (select sum(f.cnt*f.price)::numeric(10,2) from "
               "accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and "
               "f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) f_price, (select case when "
               "coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else "
               "coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end  from "
               "accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and "
               "f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) average_price, %2 from  "
               "cmn_contractor.person p, accounts_dep.h_tabel h where h.year=:i_year and "
               "h.month=:i_month and h.w_id=p.id and i_type=%1  group by p.id, p.s_caption, "
               "h.i_type, h.i_night order by fio")
        .arg(QString::number(kind), daySums());
}

QString auxiliaryWorkSql()
{
    return auxiliarySql(7777);
}

QString averagePieceSql()
{
    return auxiliarySql(7778);
}

QString allPriceSql()
{
    // A month without auxiliary works (or without shift entries) still has
    // the other part's earnings: an absent part counts 0, it does not
    // blank the whole total.
    return QStringLiteral(
        "select( (coalesce((select sum((s.kol_vo-s.brak)*s.cena::numeric) from accounts_dep.smena s where "
        "s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and s.kol_vo>0),0)+ coalesce((select "
        "sum(f.cnt*f.price) from accounts_dep.fatigue f where f.d_date<:d_date3 and "
        "f.d_date>=:d_date4 and f.cnt>0 and f.price>0),0))::numeric(20,2)) price");
}

// One range (d_date1, d_date2); coalesce makes a month without entries of the kind give 0 rather
// than an empty value.
QString kindPriceSql(int kind)
{
    return QStringLiteral(
               "select coalesce(sum(f.cnt*f.price),0)::numeric(100,2) as price from "
               "accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and "
               "f.cnt>0 and f.price>0 and f.id_o=%1")
        .arg(kind);
}

QString piecePriceSql()
{
    return QStringLiteral(
        "select coalesce(sum((s.kol_vo-s.brak)*s.cena::numeric),0)::numeric(100,2) as price from "
        "accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and "
        "s.kol_vo>0");
}

QString yearsSql()
{
    return QStringLiteral("select distinct ht.year from accounts_dep.h_tabel ht order by year");
}

// For ranges 2, d_date1 and d_date3 get the next month's first day and d_date2 and d_date4 this
// month's, used as data < d_date1 and data >= d_date2.
Params rangeParams(int month, int year, int ranges)
{
    const QDate first = month::firstDay(month, year);
    const QDate next = month::nextFirstDay(month, year);
    Params p;
    for (int i = 1; i <= ranges; ++i) {
        p[QStringLiteral("d_date%1").arg(2 * i - 1)] = next;
        p[QStringLiteral("d_date%1").arg(2 * i)] = first;
    }
    return p;
}

Params sheetParams(SheetMode mode, int month, int year)
{
    Params p = rangeParams(month, year, sheetModeInfo(mode).rangeCount);
    p[QStringLiteral("i_month")] = month;
    p[QStringLiteral("i_year")] = year;
    return p;
}

} // namespace monthsheet

MonthSheet::MonthSheet(DataModule &dm) : m_dm(dm)
{
    // Filled in table order, so m_sheets[i] is the sheet of kModes[i]; sheet() relies on this.
    for (const SheetModeInfo &m : kModes)
        m_sheets.push_back(std::make_unique<ResultSet>(dm, m.queryName, m.sql()));
    m_years = std::make_unique<ResultSet>(dm, QStringLiteral("q_year"), monthsheet::yearsSql());
    m_allPrice = std::make_unique<ResultSet>(dm, QStringLiteral("all_price"), monthsheet::allPriceSql());
    // m_price8 holds kind 7778's earnings and m_price7 kind 7777's; the accessors hand them out as
    // averagePrice and auxiliaryPrice.
    m_price8 = std::make_unique<ResultSet>(dm, QStringLiteral("price8"), monthsheet::kindPriceSql(7778));
    m_price7 = std::make_unique<ResultSet>(dm, QStringLiteral("price7"), monthsheet::kindPriceSql(7777));
    m_price = std::make_unique<ResultSet>(dm, QStringLiteral("price"), monthsheet::piecePriceSql());
}

MonthSheet::~MonthSheet() = default;

ResultSet &MonthSheet::sheet() const
{
    for (std::size_t i = 0; i < std::size(kModes); ++i)
        if (kModes[i].mode == m_mode)
            return *m_sheets[i];
    throw std::out_of_range("unknown timesheet mode");
}

void MonthSheet::load(int month, int year)
{
    m_month = month;
    m_year = year;
    ResultSet *totals[] = {m_allPrice.get(), m_price8.get(), m_price7.get(), m_price.get()};
    // Closing before reading means that if reread throws, no rows of the previous month remain;
    // the month is stored first so a later reread reads the new one.
    sheet().close();
    for (ResultSet *t : totals)
        t->close();
    reread();
}

void MonthSheet::reread()
{
    // Month 0 means no month has been loaded yet, so there is nothing to read again.
    if (m_month == 0)
        return;
    const int month = m_month, year = m_year;
    const Params sheetP = monthsheet::sheetParams(m_mode, month, year);
    const Params totalP = monthsheet::rangeParams(month, year, 2);
    const Params kindP = monthsheet::rangeParams(month, year, 1);
    // The sheet and the four totals under it in one round trip.
    QVector<RowSet> rows = m_dm.batch({sheet().statement(sheetP), m_allPrice->statement(totalP),
                                       m_price8->statement(kindP), m_price7->statement(kindP),
                                       m_price->statement(kindP)});
    // Rows come back in the order of the statements; adopting only after the batch returned means
    // a batch that throws leaves every set as it was.
    sheet().adopt(sheetP, std::move(rows[0]));
    m_allPrice->adopt(totalP, std::move(rows[1]));
    m_price8->adopt(kindP, std::move(rows[2]));
    m_price7->adopt(kindP, std::move(rows[3]));
    m_price->adopt(kindP, std::move(rows[4]));
}

void MonthSheet::close()
{
    sheet().close();
    m_years->close();
}

} // namespace tabel
