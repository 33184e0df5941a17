/*
 * Turns history changes into the texts a clerk reads: captions for tables and columns, values
 * rendered by their column's kind, a short description of which record a change touches, what it
 * did, and the seven cells of a line. A static list of known tables and columns drives the
 * captions, the value kinds, the order of columns within a change and which columns an inserted or
 * deleted row lists. Anything not in that list falls back to its raw name or value. Ids become
 * names through the Names a page carries, and an id with no name reads as a numbered placeholder.
 * The workstation and user texts parse the keys that workstationKey and userKey build.
 */
#include "history/describe.h"

#include "data/display.h"
#include "history/identity.h"

#include <QDate>
#include <QJsonArray>
#include <QStringList>
#include <algorithm>

namespace tabel::history {

using namespace Qt::Literals::StringLiterals;

namespace {

// How a column's values read.
enum class Kind {
    // Kind picks the branch of valueText. Plain, and any value that does not fit its kind's
    // branch, falls through to the generic number, bool or text rendering.
    Plain,      // a number or a text as it is
    Date,       // DD.MM.YYYY
    Worker,
    Operation,
    Product,
    OperationKind,
    Item,
    // Only the value 4 gets its own caption in valueText; other shift numbers print as plain
    // numbers.
    Shift,      // 4 is overtime
    Stage,      // finished product or blank
    YesNo,
    // valueText recognises 0, 7777 and 7778; any other number prints as a plain number.
    SheetKind,  // piece-work or one of the two auxiliary kinds
};

// Whether a column is listed with an inserted or deleted row. The columns
// that say which record it is are not: the record's description has them.
enum class Detail { Always, IfNotZero, Never };

// One known column: its name as the history's JSON stores it, its UTF-8 caption, how its values
// read, and whether details lists it. With the defaults, a column reads plain and is always
// listed.
struct Column
{
    QLatin1String name;
    const char *caption;
    Kind kind = Kind::Plain;
    Detail detail = Detail::Always;
};

// A known table with its columns in display order; a column's index in that list is the rank used
// to sort a change's columns.
struct Table
{
    QLatin1String name;
    const char *caption;
    QVector<Column> columns;
};

// Built once, on the first call, as a function-local static, so the returned reference and the
// pointers that tableOf and columnOf hand out stay valid for the rest of the program.
const QVector<Table> &known()
{
    static const QVector<Table> tables = [] {
        // The hours sheet's identifying columns, all Never. Its day columns are not listed; dayOf
        // recognises them instead.
        QVector<Column> sheet{{"w_id"_L1, "Рабочий", Kind::Worker, Detail::Never},
                              {"month"_L1, "Месяц", Kind::Plain, Detail::Never},
                              {"year"_L1, "Год", Kind::Plain, Detail::Never},
                              {"smena"_L1, "Смена", Kind::Shift, Detail::Never},
                              {"i_type"_L1, "Вид", Kind::SheetKind, Detail::Never},
                              {"i_night"_L1, "Ночные", Kind::YesNo, Detail::Never}};
        // The day cells keep their own order: "День 1" ... "День 31".
        return QVector<Table>{
            {"smena"_L1,
             "Сменный журнал",
             {{"w_id"_L1, "Рабочий", Kind::Worker, Detail::Never},
              {"data"_L1, "Дата", Kind::Date, Detail::Never},
              {"smena"_L1, "Смена", Kind::Shift, Detail::Never},
              {"i_id"_L1, "Изделие", Kind::Product, Detail::Never},
              {"o_id"_L1, "Операция", Kind::Operation, Detail::Never},
              {"color"_L1, "Цвет", Kind::Plain, Detail::Never},
              {"kol_vo"_L1, "Кол-во"},
              {"brak"_L1, "Брак"},
              {"time"_L1, "Часы"},
              {"cena"_L1, "Цена"},
              {"ok"_L1, "OK"},
              {"prize"_L1, "Премия (%)", Kind::Plain, Detail::IfNotZero},
              {"vvod"_L1, "Заведен", Kind::Date},
              {"id_doc"_L1, "Документ", Kind::Plain, Detail::IfNotZero},
              {"id_doc_item"_L1, "Строка документа", Kind::Plain, Detail::IfNotZero},
              {"f_gds_qty_use"_L1, "Кол-во товара", Kind::Plain, Detail::IfNotZero},
              {"id_gds_use"_L1, "Товар", Kind::Plain, Detail::IfNotZero},
              {"id_cons_use"_L1, "Расход", Kind::Plain, Detail::IfNotZero}}},
            {"fatigue"_L1,
             "Хоз. работы",
             {{"id_p"_L1, "Рабочий", Kind::Worker, Detail::Never},
              {"d_date"_L1, "Дата", Kind::Date, Detail::Never},
              {"id_o"_L1, "Работа", Kind::OperationKind, Detail::Never},
              {"id_nom"_L1, "Номенклатура", Kind::Item, Detail::Never},
              {"i_night"_L1, "Ночные", Kind::YesNo, Detail::Never},
              {"cnt"_L1, "Кол-во"},
              {"price"_L1, "Цена"},
              {"i_holiday"_L1, "Выходной", Kind::YesNo},
              // Always 1, and what the date says already.
              {"i_smena"_L1, "Смена", Kind::Plain, Detail::Never},
              {"i_mnth"_L1, "Месяц", Kind::Plain, Detail::Never},
              {"i_year"_L1, "Год", Kind::Plain, Detail::Never}}},
            {"h_tabel"_L1, "Табель", sheet},
            {"oper"_L1,
             "Цены операций",
             {{"i_id"_L1, "Марка", Kind::Product, Detail::Never},
              {"vid"_L1, "Операция", Kind::OperationKind, Detail::Never},
              {"naimen"_L1, "Вид", Kind::Stage, Detail::Never},
              {"cena_new"_L1, "Цена"},
              {"cena"_L1, "Цена (прежняя)"}}},
            {"vid_oper"_L1, "Виды операций", {{"vid"_L1, "Операция", Kind::Plain, Detail::Never}}},
            {"norm"_L1,
             "Нормативы",
             {{"o_id"_L1, "Операция", Kind::Operation, Detail::Never},
              {"norma"_L1, "Норматив"},
              {"price"_L1, "Цена"},
              {"prize"_L1, "Премия, %"}}},
            {"person"_L1,
             "Рабочие",
             {{"fio"_L1, "ФИО", Kind::Plain, Detail::Never}, {"s_staffpos_hl"_L1, "Должность"}}},
        };
    }();
    return tables;
}

// Linear search by stored name. It returns nullptr for a table not in known(), and callers then
// fall back to raw names.
const Table *tableOf(const QString &name)
{
    for (const Table &t : known())
        if (name == t.name)
            return &t;
    return nullptr;
}

// Returns nullptr when either the table or the column is unknown. h_tabel's day columns are not in
// the list, so they give nullptr here too.
const Column *columnOf(const QString &table, const QString &column)
{
    if (const Table *t = tableOf(table))
        for (const Column &c : t->columns)
            if (column == c.name)
                return &c;
    return nullptr;
}

// "d5" -> 5; 0 for anything else.
int dayOf(const QString &table, const QString &column)
{
    // Only h_tabel has day columns. Elsewhere a column beginning with d, such as data or d_date,
    // must not read as a day.
    if (table != QLatin1String("h_tabel") || !column.startsWith(QLatin1Char('d')))
        return 0;
    bool ok = false;
    const int day = column.mid(1).toInt(&ok);
    // d5 gives 5; d0, d32, or a non-numeric tail such as d_x gives 0, which callers read as not a
    // day.
    return ok && day >= 1 && day <= 31 ? day : 0;
}

// Where a column stands when a change lists several: the table's order,
// days in calendar order, columns the program does not know last.
int rank(const QString &table, const QString &column)
{
    // Days rank 101 to 131. That puts them after every listed h_tabel column (indices 0 to 5) and
    // before unknown columns, which rank 1000.
    if (const int day = dayOf(table, column))
        return 100 + day;
    if (const Table *t = tableOf(table))
        for (int i = 0; i < t->columns.size(); ++i)
            if (column == t->columns[i].name)
                return i;
    return 1000;
}

QStringList ordered(const QString &table, QStringList columns)
{
    // Equal ranks fall back to comparing names, so the order is total and repeatable. For example,
    // in smena, changed columns time and kol_vo rank 8 and 6, so kol_vo comes first; two unknown
    // columns both rank 1000 and sort by name.
    std::stable_sort(columns.begin(), columns.end(), [&table](const QString &a, const QString &b) {
        const int ra = rank(table, a), rb = rank(table, b);
        return ra != rb ? ra < rb : a < b;
    });
    return columns;
}

// Only a JSON number whose value survives the round trip through qlonglong counts as an id. Values
// such as 12.5, strings and null give nullopt, and callers then print the raw value.
std::optional<qlonglong> idOf(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qlonglong(d)))
        return std::nullopt;
    return qlonglong(d);
}

QString dateText(const QJsonValue &v)
{
    // The server writes dates as 2024-03-05, timestamps as 2024-03-05T00:00:00.
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    // Taking the first 10 characters reduces both forms to the date; text that does not parse as
    // an ISO date is returned unchanged.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
}

// A non-id value prints as it is. An id with no name fills the unknown template: 42 with "операция
// №%1" gives "операция №42".
QString named(const Names &names, NameKind kind, const QJsonValue &v, const QString &unknown)
{
    const auto id = idOf(v);
    if (!id)
        return v.toVariant().toString();
    const QString name = names.name(kind, *id);
    return name.isEmpty() ? unknown.arg(*id) : name;
}

// Null counts as zero, so IfNotZero link columns stored as null are dropped from the details.
bool isZero(const QJsonValue &v)
{
    return v.isNull() || (v.isDouble() && v.toDouble() == 0);
}

QString shiftWords(const QJsonValue &v)
{
    // Lower case inside a record's description.
    if (v.isDouble() && v.toDouble() == 4)
        return QStringLiteral("переработка");
    // Any other value, including non-numbers, reads as "смена" followed by its text form; 2 gives
    // "смена 2".
    return QStringLiteral("смена %1").arg(v.toVariant().toString());
}

QString monthName(int month)
{
    static const char *const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // Month 3 gives "март". A number outside 1 to 12 prints as the number itself, so it never
    // indexes outside the array.
    return month >= 1 && month <= 12 ? QString::fromUtf8(months[month - 1]) : QString::number(month);
}

QString causeText(const QString &cause)
{
    if (cause == QLatin1String("posting"))
        return QStringLiteral("проводка");
    if (cause == QLatin1String("rebuild"))
        return QStringLiteral("перестроение");
    if (cause == QLatin1String("import"))
        return QStringLiteral("импорт");
    // An unknown non-empty cause code prints as it is; an empty one reads as "другое".
    return cause.isEmpty() ? QStringLiteral("другое") : cause;
}

// "Кол-во: 100; Часы: 8" of an inserted or deleted row, without the
// columns that say which record it is and without empty link columns.
QString details(const Change &c, const Names &names)
{
    QStringList parts;
    // Sorting by rank makes the details follow the table's order rather than the object's
    // alphabetical key order.
    const QStringList columns = ordered(c.table, c.changes.keys());
    for (const QString &column : columns) {
        // The id column is never listed.
        if (column == QLatin1String("id"))
            continue;
        const QJsonValue v = c.changes.value(column);
        // Unknown columns are always listed. Only known columns can be hidden, by Never, or by
        // IfNotZero on a null or zero value. For example, an inserted smena row holding w_id,
        // kol_vo 100, time 8 and prize 0 lists only "Кол-во: 100; Часы: 8".
        if (const Column *known = columnOf(c.table, column))
            if (known->detail == Detail::Never || (known->detail == Detail::IfNotZero && isZero(v)))
                continue;
        parts << columnText(c.table, column) + QStringLiteral(": ") + valueText(c.table, column, v, names);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

QString tableText(const QString &table)
{
    // Unknown tables read by their own name.
    if (const Table *t = tableOf(table))
        return QString::fromUtf8(t->caption);
    return table;
}

QString columnText(const QString &table, const QString &column)
{
    // Day columns are checked first because they are not in the column list.
    if (const int day = dayOf(table, column))
        return QStringLiteral("День %1").arg(day);
    if (const Column *c = columnOf(table, column))
        return QString::fromUtf8(c->caption);
    return column;
}

QString workerName(const Names &names, qlonglong id)
{
    const QString name = names.name(NameKind::Worker, id);
    // An id without a name reads as, for example, "№17" for id 17.
    return name.isEmpty() ? QStringLiteral("№%1").arg(id) : name;
}

QString valueText(const QString &table, const QString &column, const QJsonValue &value,
                  const Names &names)
{
    // Null, missing and empty-string values all read as a dash. recordText's add relies on this
    // dash to drop absent parts.
    if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
        return QStringLiteral("—");
    const Column *c = columnOf(table, column);
    // A column not in the known list reads as Plain.
    const Kind kind = c ? c->kind : Kind::Plain;
    switch (kind) {
    case Kind::Date:
        return dateText(value);
    case Kind::Worker:
        // A worker value that is not a whole number falls through to the generic rendering.
        if (const auto id = idOf(value))
            return workerName(names, *id);
        break;
    case Kind::Operation:
        return named(names, NameKind::Operation, value, QStringLiteral("операция №%1"));
    case Kind::Product:
        return named(names, NameKind::Product, value, QStringLiteral("изделие №%1"));
    case Kind::OperationKind:
        return named(names, NameKind::OperationKind, value, QStringLiteral("вид №%1"));
    case Kind::Item:
        return named(names, NameKind::Item, value, QStringLiteral("номенклатура №%1"));
    case Kind::Shift:
        // This caption is capitalised, unlike the wording in shiftWords; other shifts fall through
        // to a plain number.
        if (value.isDouble() && value.toDouble() == 4)
            return QStringLiteral("Переработка");
        break;
    case Kind::Stage:
        // Stage 0 reads as "Готовая продукция" and any other number as "Заготовки"; non-numbers
        // fall through.
        if (value.isDouble())
            return value.toDouble() == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
        break;
    case Kind::YesNo:
        if (value.isDouble())
            return value.toDouble() == 0 ? QStringLiteral("нет") : QStringLiteral("да");
        break;
    case Kind::SheetKind:
        // Only the three known sheet kinds get captions; any other number falls through to a plain
        // number.
        if (value.isDouble()) {
            const double k = value.toDouble();
            if (k == 0)
                return QStringLiteral("сдельная");
            if (k == 7777)
                return QStringLiteral("хоз. работы");
            if (k == 7778)
                return QStringLiteral("ср. сдельная");
        }
        break;
    case Kind::Plain:
        break;
    }
    // Generic rendering: numbers go through display::number, JSON booleans read as да or нет,
    // strings as they are, and anything else through QVariant's string form.
    if (value.isDouble())
        return display::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

// Describes the record by the identifying columns of its table, read from record(): the key for a
// change, or the row itself for an insert or delete. The parts are joined with commas.
QString recordText(const Change &c, const Names &names)
{
    const QJsonObject r = c.record();
    auto v = [&r](const char *column) { return r.value(QLatin1String(column)); };
    auto value = [&](const char *column) {
        return valueText(c.table, QLatin1String(column), v(column), names);
    };
    QStringList parts;
    // Empty texts, and the dash that valueText gives for missing values, are skipped, so absent
    // columns leave no gap.
    auto add = [&parts](const QString &text) {
        if (!text.isEmpty() && text != QStringLiteral("—"))
            parts << text;
    };
    if (c.table == QLatin1String("smena")) {
        add(value("w_id"));
        add(value("data"));
        // The shift is written in lower-case words inside the description, unlike the capitalised
        // caption valueText gives.
        if (!v("smena").isUndefined() && !v("smena").isNull())
            add(shiftWords(v("smena")));
        // An entry is named by its operation when o_id is a number, and by its product otherwise.
        add(v("o_id").isDouble() ? value("o_id") : value("i_id"));
        const QJsonValue colour = v("color");
        // color 1 reads as "грунт" and a colour above 1 by its number; 0 or a missing colour adds
        // nothing.
        if (colour.isDouble() && colour.toDouble() == 1)
            add(QStringLiteral("грунт"));
        else if (colour.isDouble() && colour.toDouble() > 1)
            add(QStringLiteral("цвет %1").arg(display::number(colour.toDouble())));
    } else if (c.table == QLatin1String("fatigue")) {
        add(value("id_p"));
        add(value("d_date"));
        add(value("id_o"));
        add(value("id_nom"));
        if (v("i_night").isDouble() && v("i_night").toDouble() != 0)
            add(QStringLiteral("ночные"));
    } else if (c.table == QLatin1String("h_tabel")) {
        add(value("w_id"));
        // Month and year form one part only when both are numbers; 3 and 2024 give "март 2024".
        if (v("month").isDouble() && v("year").isDouble())
            add(monthName(v("month").toInt()) + QLatin1Char(' ') + QString::number(v("year").toInt()));
        const QJsonValue type = v("i_type");
        // A non-zero i_type names the sheet's kind instead of a shift; a sheet with i_type 0 or
        // missing names its shift.
        if (type.isDouble() && type.toDouble() != 0)
            add(value("i_type"));
        else if (v("smena").isDouble())
            add(shiftWords(v("smena")));
        if (v("i_night").isDouble() && v("i_night").toDouble() != 0)
            add(QStringLiteral("ночные"));
    } else if (c.table == QLatin1String("oper")) {
        QStringList op;
        // Product, operation kind and stage are joined with semicolons into a single
        // comma-separated part.
        for (const char *column : {"i_id", "vid", "naimen"})
            if (v(column).isDouble())
                op << value(column);
        add(op.join(QStringLiteral("; ")));
    } else if (c.table == QLatin1String("norm")) {
        add(value("o_id"));
    } else if (c.table == QLatin1String("vid_oper")) {
        add(value("vid"));
    } else if (c.table == QLatin1String("person")) {
        add(value("fio"));
    }
    // A record with no describable values, such as one from an unknown table, reads as "№" plus
    // its rowId; without a rowId the text stays empty.
    if (parts.isEmpty() && c.rowId)
        parts << QStringLiteral("№%1").arg(*c.rowId);
    return parts.join(QStringLiteral(", "));
}

// Inserts and deletes list the row's details in parentheses, and T says the table was emptied. Any
// other action is treated as a change whose values hold [before, after] pairs.
QString changeText(const Change &c, const Names &names)
{
    QString text;
    if (c.action == QLatin1Char('I') || c.action == QLatin1Char('D')) {
        text = c.action == QLatin1Char('I') ? QStringLiteral("Запись добавлена")
                                            : QStringLiteral("Запись удалена");
        const QString more = details(c, names);
        if (!more.isEmpty())
            text += QStringLiteral(" (") + more + QLatin1Char(')');
    } else if (c.action == QLatin1Char('T')) {
        text = QStringLiteral("Таблица очищена");
    } else {
        QStringList parts;
        for (const QString &column : ordered(c.table, c.changes.keys())) {
            // A value that is not an array gives an empty pair, whose at(0) and at(1) are
            // undefined and so read as a dash. For example, kol_vo [100, 120] gives "Кол-во: 100 →
            // 120".
            const QJsonArray pair = c.changes.value(column).toArray();
            parts << QStringLiteral("%1: %2 → %3")
                         .arg(columnText(c.table, column), valueText(c.table, column, pair.at(0), names),
                              valueText(c.table, column, pair.at(1), names));
        }
        text = parts.join(QStringLiteral("; "));
    }
    // Every hours-sheet change except an emptied table gets its cause appended, so even an empty
    // cause shows as "другое".
    if (c.table == QLatin1String("h_tabel") && c.action != QLatin1Char('T'))
        text += QStringLiteral(" (") + causeText(c.cause) + QLatin1Char(')');
    return text;
}

Line lineOf(const Change &c, const Names &names)
{
    // The field order matches the declaration of Line and exportTitles.
    return {whenText(c),          workstationText(c),      userText(c),           roleText(c),
            tableText(c.table),   recordText(c, names),    changeText(c, names)};
}

QString whenText(const Change &c)
{
    // at is already in local time, so it is formatted as it is.
    return c.at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString workstationText(const QString &key)
{
    // The key is host|address: host H and address A give "H (A)". Without a bar, left(-1) takes
    // the whole key as the host and the address stays empty.
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    const QString host = key.left(bar);
    const QString address = bar < 0 ? QString() : key.mid(bar + 1);
    // Both parts empty means a connection from the server itself.
    if (host.isEmpty() && address.isEmpty())
        return QStringLiteral("на сервере");
    if (host.isEmpty())
        return address;
    if (address.isEmpty())
        return host;
    return QStringLiteral("%1 (%2)").arg(host, address);
}

QString workstationText(const Change &c)
{
    return workstationText(workstationKey(c));
}

QString userText(const QString &key)
{
    // The first two characters are a prefix. A key starting with o: shows its name alone; any
    // other key is a database user, shown after "БД: ", or as a dash when the name is empty.
    const QString name = key.mid(2);
    if (key.startsWith(QLatin1String("o:")))
        return name;
    return name.isEmpty() ? QStringLiteral("—") : QStringLiteral("БД: ") + name;
}

QString userText(const Change &c)
{
    return userText(userKey(c));
}

QString roleText(const Change &c)
{
    // A recorded role reads by its caption. Without one, a session from another application is
    // named by that application, and anything else reads as a dash.
    if (!c.role.isEmpty())
        return roleCaption(c.role);
    if (!c.application.isEmpty() && c.application != QLatin1String(applicationName))
        return QStringLiteral("другая программа: ") + c.application;
    return QStringLiteral("—");
}

} // namespace tabel::history
