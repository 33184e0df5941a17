/*
 * Copies the department's tables from the legacy ODBC database, or the journal from the program's
 * own connection, into the target database, all in one target transaction. For each table pair,
 * run checks whether the target is a view or, for the journal, the program's own session database,
 * and skips it if so. Otherwise it reads all rows, deletes the target rows with positive ids, and
 * writes the rows back in batches. It then moves the id sequence past the largest id and, for
 * operations, lists those whose product is missing. Every failure becomes a DbError whose text
 * starts with the abandon message and names the table, and where known the row.
 */
#include "import/legacyimport.h"

#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/sqltext.h"
#include "data/transaction.h"
#include "data/writecause.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tabel {

namespace {

using Kind = ImportColumn::Kind;

// run checks for this prefix to tell errors already worded from those it still has to word.
constexpr const char *abandoned = "Импорт прерван, данные не изменены.";

// Rows per insert statement: few round trips, and a failing batch is
// retried row by row to name the row that failed.
constexpr int batchSize = 500;

QVector<ImportColumn> columns(std::initializer_list<std::pair<const char *, Kind>> list)
{
    // Builds a column list from name and kind pairs, keeping their order, which is also the order
    // of the select and of the insert.
    QVector<ImportColumn> out;
    for (const auto &[name, kind] : list)
        out.push_back({QLatin1String(name), kind});
    return out;
}

QString columnList(const ImportPair &pair)
{
    QStringList names;
    for (const ImportColumn &c : pair.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

// A value as text in the user's date format, which the target reads back
// day first.
QString asText(const QVariant &v)
{
    // Dates are fixed to day.month.year text; other types use QVariant's own string conversion.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default:
        return v.toString();
    }
}

// The value written for one column by its copy kind; throws a plain
// message when the legacy value is no number.
QString literal(const QVariant &v, Kind kind)
{
    // A null legacy value becomes SQL null whatever the column's kind.
    if (v.isNull())
        return QStringLiteral("null");
    switch (kind) {
    case Kind::Text:
        return sql::quoted(asText(v));
    case Kind::Int: {
        bool ok = false;
        // A value that is no whole number is tried as a double and rounded, so "12.6" becomes 13.
        qlonglong n = v.toLongLong(&ok);
        if (!ok) {
            const double d = v.toDouble(&ok);
            // The bound keeps the rounded value below the long long maximum of about 9.22e18, so
            // llround cannot overflow.
            if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18)
                n = std::llround(d);
            else
                ok = false;
        }
        // The message raised here is turned by write into a DbError naming the table and row.
        if (!ok)
            throw std::invalid_argument(
                QStringLiteral("«%1» не целое число").arg(v.toString()).toStdString());
        return sql::integer(n);
    }
    case Kind::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Infinity and NaN are refused because they have no decimal literal.
        if (!ok || !std::isfinite(d))
            throw std::invalid_argument(
                QStringLiteral("«%1» не число").arg(v.toString()).toStdString());
        return sql::shortestDecimal(d);
    }
    }
    return QStringLiteral("null");
}

// Ascending ids as a database sorts them: numbers by value (a legacy id
// may come as a number of any type, or as its text), nulls last.
bool idBefore(const QVariant &a, const QVariant &b)
{
    // Nulls sort last: a non-null value comes before a null, and two nulls are equal.
    if (a.isNull() || b.isNull())
        return !a.isNull() && b.isNull();
    bool aNumber = false, bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    // Two numbers compare by value, so "10" sorts after 9 even when one is text.
    if (aNumber && bNumber)
        return x < y;
    // A number sorts before a non-numeric text, and two texts compare by string.
    if (aNumber != bNumber)
        return aNumber;
    return a.toString() < b.toString();
}

// How many marks of operations without a product the summary lists.
constexpr int listedOrphans = 20;

} // namespace

const QVector<ImportPair> &importPairs()
{
    // Built once on first use; the sheet table gets its five fixed columns plus one per day, 36 in
    // all.
    static const QVector<ImportPair> pairs = [] {
        QVector<ImportColumn> sheetColumns =
            columns({{"id", Kind::Int}, {"w_id", Kind::Int}, {"month", Kind::Int}, {"year", Kind::Int},
                     {"smena", Kind::Int}});
        for (int d = 1; d <= 31; ++d)
            sheetColumns.push_back({sql::dayColumn(d), Kind::Int});
        return QVector<ImportPair>{
            {QStringLiteral("H_TABEL"), QStringLiteral("accounts_dep.h_tabel"), false, true, sheetColumns},
            {QStringLiteral("IZDEL"), QStringLiteral("accounts_dep.izdel"), false, true,
             columns({{"id", Kind::Int}, {"marka", Kind::Text}, {"nom", Kind::Text}, {"massa", Kind::Float}})},
            {QStringLiteral("NOMENKL"), QStringLiteral("accounts_dep.nomenkl"), false, false,
             columns({{"marka", Kind::Text}, {"nom", Kind::Text}})},
            {QStringLiteral("OPER"), QStringLiteral("accounts_dep.oper"), false, true,
             columns({{"id", Kind::Int}, {"vid", Kind::Int}, {"naimen", Kind::Int}, {"cena", Kind::Float},
                      {"i_id", Kind::Int}})},
            {QStringLiteral("VID_OPER"), QStringLiteral("accounts_dep.vid_oper"), false, true,
             columns({{"id", Kind::Int}, {"vid", Kind::Text}})},
            {QStringLiteral("WORKERS"), QStringLiteral("accounts_dep.workers"), false, true,
             columns({{"id", Kind::Int}, {"fio", Kind::Text}, {"addr", Kind::Text}})},
            {QStringLiteral("smena"), QStringLiteral("accounts_dep.smena"), true, true,
             columns({{"id", Kind::Int}, {"w_id", Kind::Int}, {"i_id", Kind::Int}, {"o_id", Kind::Int},
                      {"kol_vo", Kind::Int}, {"brak", Kind::Int}, {"smena", Kind::Int},
                      {"cena", Kind::Float}, {"color", Kind::Int}, {"ok", Kind::Text},
                      {"data", Kind::Text}, {"time", Kind::Text}, {"vvod", Kind::Text}})},
        };
    }();
    return pairs;
}

LegacyImport::LegacyImport(DataModule &main, DataModule &target, QSqlDatabase legacy)
    : m_main(main), m_target(target), m_legacy(std::move(legacy))
{
}

LegacyImport::Rows LegacyImport::read(const ImportPair &pair)
{
    // A plain select: the driver for an original desktop database file
    // knows no ORDER BY. The rows are read whole anyway and sorted here.
    const QString sql = QStringLiteral("select %1 from %2")
                            .arg(columnList(pair),
                                 pair.fromMain ? QStringLiteral("accounts_dep.") + pair.source : pair.source);
    Rows rows;
    // The id is taken from the first column, and only when that column is named id; otherwise no
    // sort is done and every id stays null.
    const int id = pair.columns.front().name == QLatin1String("id") ? 0 : -1;
    if (pair.fromMain) {
        const RowSet set = m_main.select(pair.source, sql);
        // Journal rows come through the main data module, from the accounts_dep schema.
        rows.values = set.rows;
    } else {
        QSqlQuery q(m_legacy);
        // Forward-only reading keeps the ODBC driver from buffering for scrolling back.
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw DbError(QStringLiteral("Таблица %1 старой базы не читается: %2")
                              .arg(pair.source, q.lastError().text()),
                          sql);
        const int n = int(pair.columns.size());
        while (q.next()) {
            QVector<QVariant> row(n);
            for (int c = 0; c < n; ++c)
                row[c] = q.value(c);
            rows.values.push_back(std::move(row));
        }
        // An error during fetching is also caught, so a partly read table is never taken as
        // complete.
        if (q.lastError().isValid())
            throw DbError(QStringLiteral("Таблица %1 старой базы не читается: %2")
                              .arg(pair.source, q.lastError().text()),
                          sql);
    }
    if (pair.ordered && id >= 0)
        std::stable_sort(rows.values.begin(), rows.values.end(),
                         [id](const QVector<QVariant> &a, const QVector<QVariant> &b) {
                             return idBefore(a[id], b[id]);
                         });
    for (const auto &row : rows.values)
        rows.ids.push_back(id >= 0 ? row[id] : QVariant());
    return rows;
}

QString LegacyImport::rowValues(const ImportPair &pair, const QVector<QVariant> &row) const
{
    QStringList values;
    for (int c = 0; c < pair.columns.size(); ++c)
        values << literal(row[c], pair.columns[c].kind);
    // One parenthesised tuple, in column order, ready to join into a multi-row insert.
    return QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void LegacyImport::write(const ImportPair &pair, const Rows &rows, const Progress &progress)
{
    const QString head = QStringLiteral("insert into %1(%2) values ").arg(pair.target, columnList(pair));
    const int total = int(rows.values.size());
    auto failure = [&](int row, const QString &why) {
        // value() gives a null id when there is none, and the message then leaves the id out; the
        // row number shown is one-based.
        const QVariant id = rows.ids.value(row);
        return DbError(QStringLiteral("%1\nТаблица %2, строка %3%4:\n%5")
                           .arg(QString::fromUtf8(abandoned), pair.target)
                           .arg(row + 1)
                           .arg(id.isNull() ? QString() : QStringLiteral(" (id %1)").arg(id.toString()))
                           .arg(why));
    };
    auto values = [&](int row) {
        try {
            return rowValues(pair, rows.values[row]);
        } catch (const std::invalid_argument &e) {
            throw failure(row, QString::fromStdString(e.what()));
        }
    };
    // With 1200 rows, batches cover rows 0–499, 500–999 and 1000–1199, and progress reports 500,
    // 1000 and 1200.
    for (int start = 0; start < total; start += batchSize) {
        const int end = std::min(total, start + batchSize);
        QStringList batch;
        for (int r = start; r < end; ++r)
            batch << values(r);
        // The savepoint lets a failed batch be undone without aborting the surrounding
        // transaction, so the rows can then be tried one at a time.
        m_target.execute(QStringLiteral("cmd"), QStringLiteral("savepoint import_batch"));
        try {
            m_target.execute(QStringLiteral("cmd"), head + batch.join(QStringLiteral(", ")));
        } catch (const DbError &batchError) {
            // Find the row the server refuses, to name it.
            try {
                m_target.execute(QStringLiteral("cmd"), QStringLiteral("rollback to savepoint import_batch"));
            } catch (const DbError &) {
                // If even the rollback fails, the batch's first row and the batch error are
                // reported.
                throw failure(start, batchError.text());
            }
            for (int r = start; r < end; ++r) {
                try {
                    // Rows are resent one by one, and the first one the server refuses is named
                    // with its own error.
                    m_target.execute(QStringLiteral("cmd"), head + batch[r - start]);
                } catch (const DbError &rowError) {
                    throw failure(r, rowError.text());
                }
            }
            // When every row goes through on its own, the batch error is still raised against the
            // batch's first row, so the copy stops.
            throw failure(start, batchError.text());
        }
        if (progress)
            progress(pair.target, end, total);
    }
}

bool LegacyImport::isView(const QString &target)
{
    // The same statement tells the change history that the sheet's rows
    // written in this transaction come from the import.
    const RowSet r = m_target.select(
        QStringLiteral("cmd"),
        QStringLiteral("select (select relkind::text from pg_class where oid = to_regclass(%1)) as kind, "
                       "%2 as cause")
            .arg(sql::quoted(target), QLatin1String(writecause::import)));
    const QVariant kind = r.value(0, QStringLiteral("kind"));
    // Only an existing relation whose kind is not an ordinary table counts as a view, so a target
    // that does not exist is treated as a table.
    return !kind.isNull() && kind.toString() != QLatin1String("r");
}

bool LegacyImport::targetIsMain()
{
    // The target sees the program's own session when both reach the same
    // database; a session is known by its process and its start.
    const RowSet me = m_main.select(
        QStringLiteral("cmd"),
        QStringLiteral("select pg_backend_pid() as pid, backend_start::text as started from "
                       "pg_stat_activity where pid = pg_backend_pid()"));
    // No row for its own process means the session cannot be matched, so the target is taken as a
    // different database.
    if (me.isEmpty())
        return false;
    // A count above zero means the target connection sees that same session in its own current
    // database.
    const RowSet seen = m_target.select(
        QStringLiteral("cmd"),
        QStringLiteral("select count(*) as n from pg_stat_activity where pid = %1 and "
                       "backend_start::text = %2 and datname = current_database()")
            .arg(sql::integer(me.value(0, QStringLiteral("pid")).toLongLong()),
                 sql::quoted(me.value(0, QStringLiteral("started")).toString())));
    return seen.value(0, QStringLiteral("n")).toInt() > 0;
}

void LegacyImport::moveSequence(const QString &target)
{
    // Rows added later must not collide with the legacy ids. The sequence
    // only ever moves on: ids it has handed out may belong to deleted rows
    // whose ids must not come back, and it cannot go below its minimum
    // (a target left with only rows of negative ids would ask for 0).
    const RowSet s = m_target.select(
        QStringLiteral("cmd"),
        QStringLiteral("select pg_get_serial_sequence(%1, 'id') as seq").arg(sql::quoted(target)));
    const QString sequence = s.value(0, QStringLiteral("seq")).toString();
    if (sequence.isEmpty())
        return;
    // For example, with largest id 120, minimum 1 and last value 80 already handed out, the next
    // value would be 81; 121 is larger, so setval with is_called false makes the next id 121. An
    // empty table wants the minimum, because greatest ignores the null maximum.
    m_target.select(
        QStringLiteral("cmd"),
        QStringLiteral("select setval(%3::regclass, w.wanted, false) from pg_sequence q, %2 s, "
                       "(select max(id) + 1 as next from %1) m, lateral (select greatest(m.next, "
                       "q.seqmin) as wanted) w where q.seqrelid = %3::regclass and w.wanted > case "
                       "when s.is_called then s.last_value + q.seqincrement else s.last_value end")
            .arg(target, sequence, sql::quoted(sequence)));
}

void LegacyImport::findOrphans(ImportedTable &operations)
{
    // Operations with id zero or below are not counted as orphans.
    const RowSet lost = m_target.select(
        QStringLiteral("cmd"),
        QStringLiteral("select o.i_id from accounts_dep.oper o where o.id > 0 and not exists "
                       "(select 1 from accounts_dep.izdel i where i.id = o.i_id) order by o.id"));
    operations.orphans = lost.size();
    if (lost.isEmpty())
        return;
    // The marks the legacy database gives those products.
    QHash<qlonglong, QString> marks;
    QSqlQuery q(m_legacy);
    q.setForwardOnly(true);
    // If the legacy query fails, the map stays empty and every product is shown by its id.
    if (q.exec(QStringLiteral("select id, marka from IZDEL")))
        while (q.next())
            marks.insert(q.value(0).toLongLong(), q.value(1).toString().trimmed());
    QStringList all;
    for (int r = 0; r < lost.size(); ++r) {
        const QVariant id = lost.value(r, QStringLiteral("i_id"));
        // A null product gets a fixed wording; a product the legacy database does not know is
        // shown by its id.
        const QString mark = id.isNull() ? QStringLiteral("без изделия")
            : marks.contains(id.toLongLong()) ? marks.value(id.toLongLong())
                                              : QStringLiteral("id %1").arg(id.toLongLong());
        // Marks are kept distinct in order of first appearance, so orphanProducts counts products
        // and orphans counts operations.
        if (!all.contains(mark))
            all << mark;
    }
    operations.orphanProducts = int(all.size());
    // Only the first 20 distinct marks are listed; the summary states how many more there are.
    operations.orphanMarks = all.mid(0, listedOrphans);
}

QVector<ImportedTable> LegacyImport::run(const Progress &progress)
{
    QVector<ImportedTable> done;
    // Everything below runs in one target transaction, committed only after every pair has been
    // processed.
    Transaction tx(m_target);
    for (const ImportPair &pair : importPairs()) {
        ImportedTable table;
        table.target = pair.target;
        try {
            if (isView(pair.target)) {
                table.skipped = QStringLiteral("представление справочника товаров, не заменяется");
                done.push_back(table);
                continue;
            }
            // Deleting the journal's rows to insert them again would lose
            // what the copy does not carry: bonuses, links to other
            // systems' documents, fractional quantities.
            if (pair.fromMain && targetIsMain()) {
                table.skipped = QStringLiteral("источник и назначение — одна и та же таблица, оставлена как есть");
                done.push_back(table);
                continue;
            }
            // Read whole before the delete: the journal's source may be the
            // very table being replaced.
            const Rows rows = read(pair);
            if (progress)
                progress(pair.target, 0, int(rows.values.size()));
            m_target.execute(QStringLiteral("cmd"),
                             QStringLiteral("delete from %1 where id>0").arg(pair.target));
            write(pair, rows, progress);
            moveSequence(pair.target);
            table.rows = int(rows.values.size());
            if (pair.target == QLatin1String("accounts_dep.oper"))
                findOrphans(table);
        } catch (const DbError &e) {
            // Errors already starting with the abandon message are rethrown unchanged, so the
            // message is not prefixed twice.
            if (e.text().startsWith(QString::fromUtf8(abandoned)))
                throw;
            throw DbError(QStringLiteral("%1\nТаблица %2:\n%3")
                              .arg(QString::fromUtf8(abandoned), pair.target, e.text()),
                          e.sql());
        }
        done.push_back(table);
    }
    tx.commit();
    return done;
}

QSqlDatabase openLegacyDatabase()
{
    const QString name = QLatin1String(legacyConnectionName);
    // A registered connection is reused without opening it; a new one uses the Qt ODBC driver.
    QSqlDatabase db = QSqlDatabase::contains(name)
        ? QSqlDatabase::database(name, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    // The database name is set and open is called only when the connection is not already open.
    if (!db.isOpen()) {
        db.setDatabaseName(QLatin1String(legacySource));
        if (!db.open())
            throw DbError(QStringLiteral("Старая база (источник данных ODBC «Tabel») недоступна:\n%1")
                              .arg(db.lastError().text()));
    }
    return db;
}

QStringList touchUpStatements()
{
    return {QStringLiteral(
                "drop view accounts_dep.izdel;\nCREATE OR REPLACE VIEW accounts_dep.izdel AS SELECT "
                "gds.s_caption AS marka,\tgds.id_class_item, gds.id, gds.massa, gds.id_class_item AS "
                "id_nom,i.s_caption AS nom FROM cmn_gds_and_srv.gds_and_srv gds, "
                "cmn_classifier.item i WHERE gds.id_class_item::numeric = i.id::numeric;"),
            QStringLiteral("ALTER TABLE accounts_dep.fatigue add i_holiday int DEFAULT 0 NULL;"),
            QStringLiteral("ALTER TABLE accounts_dep.fatigue ADD i_night int DEFAULT 0 NULL;"),
            QStringLiteral("ALTER TABLE accounts_dep.h_tabel ADD i_night int DEFAULT 0 NULL;")};
}

void touchUpSchema(DataModule &dm)
{
    // Each statement runs separately so that one failing does not stop the rest.
    for (const QString &statement : touchUpStatements()) {
        try {
            dm.execute(QStringLiteral("DB_struct"), statement);
        } catch (const DbError &) {
            // Already in place.
        }
    }
}

QString importSummary(const QVector<ImportedTable> &tables)
{
    QStringList lines{QStringLiteral("Импорт завершён. Скопировано строк:")};
    for (const ImportedTable &t : tables) {
        // A skipped table shows its reason in place of a row count.
        lines << (t.skipped.isEmpty() ? QStringLiteral("%1: %2").arg(t.target).arg(t.rows)
                                      : QStringLiteral("%1: %2").arg(t.target, t.skipped));
        if (t.orphans > 0)
            lines << QStringLiteral("  из них не находят изделия в справочнике: %1 (%2%3)")
                         .arg(t.orphans)
                         .arg(t.orphanMarks.join(QStringLiteral(", ")),
                              t.orphanProducts > t.orphanMarks.size()
                                  ? QStringLiteral(" и ещё %1").arg(t.orphanProducts - t.orphanMarks.size())
                                  : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tabel
