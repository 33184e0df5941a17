// The change history's windows on a database with years of history.
//   bench_history database host
//     "История записи" reading an entry's changes, and "История изменений"
//     reading the busiest month's (all of it, and one worker's), each as
//     its window does it (the statement, the rows, the lines of its grid
//     and its filters), next to the server's own time of the statement,
//     and under 200 ms; the plans of both statements, which must find the
//     history's rows through its indexes.
// Needs a QPA platform (offscreen will do). Exits non-zero when a target is
// missed.
#include "app/connection.h"
#include "bench/benchkit.h"
#include "data/datamodule.h"
#include "history/changehistorywindow.h"
#include "history/changes.h"
#include "history/entryhistorywindow.h"
#include "history/historymodel.h"
#include "reports/spreadsheet.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <vector>

using namespace tabel;

namespace {

constexpr double kCapMs = 200;
// The window may take this much longer than the server: it reads the rows
// over the driver and writes every line of its grid. An entry's history is
// a statement of well under a millisecond, next to which the trip to the
// server and back is most of the time; the cap is what counts there.
constexpr double kRatioMonth = 3;
constexpr double kRatioEntry = 10;

// Sequential scans of the history in the statement's plan.
void collectScans(const QJsonObject &node, QStringList &out)
{
    if (node.value(QStringLiteral("Relation Name")).toString() == QLatin1String("history")
        && node.value(QStringLiteral("Node Type")).toString() == QLatin1String("Seq Scan"))
        out << QStringLiteral("sequential scan of history");
    for (const QJsonValue &child : node.value(QStringLiteral("Plans")).toArray())
        collectScans(child.toObject(), out);
}

bool historyPlan(DataModule &dm, const QString &statement, const QString &sql)
{
    const RowSet r = dm.select(QStringLiteral("explain"), QStringLiteral("explain (format json) ") + sql);
    const QJsonDocument doc = QJsonDocument::fromJson(r.value(0, r.columns.value(0)).toString().toUtf8());
    QStringList scans;
    collectScans(doc.array().first().toObject().value(QStringLiteral("Plan")).toObject(), scans);
    std::printf("@plan\t%s\t%s\t%s\n", qPrintable(statement),
                scans.isEmpty() ? "indexes only" : qPrintable(scans.join(QStringLiteral("; "))),
                scans.isEmpty() ? "ok" : "MISSED");
    std::fflush(stdout);
    return scans.isEmpty();
}

// The window's own time and the server's, taken in turns so that both see
// the same load of the machine.
bool measure(DataModule &dm, const QString &what, const QString &sql, double ratio,
             const std::function<void()> &open)
{
    for (int i = 0; i < 3; ++i)
        open();
    std::vector<double> window, server;
    for (int i = 0; i < 21; ++i) {
        window.push_back(bench::ms(open));
        server.push_back(bench::serverMs(dm, sql));
    }
    return bench::ratio(what, QStringLiteral("EXPLAIN (ANALYZE) of its statement"), bench::median(window),
                        bench::median(server), bench::Goal::AtMost, ratio, QStringLiteral("ms"), kCapMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const QString db = args.value(0, QStringLiteral("tabel_bench"));
    const QString host = args.value(1, QStringLiteral("127.0.0.1"));

    DataModule dm;
    dm.open(connectionString(db, host));
    bool ok = true;

    const RowSet size = dm.control(QStringLiteral(
        "select count(*) as n, min(changed_at)::date::text as first, max(changed_at)::date::text as last "
        "from accounts_dep.history"));
    std::printf("history: %s changes from %s to %s\n", qPrintable(size.value(0, "n").toString()),
                qPrintable(size.value(0, "first").toString()), qPrintable(size.value(0, "last").toString()));

    // An entry written, corrected and accepted, as many are.
    const qlonglong entry =
        dm.control(QStringLiteral("select row_id from accounts_dep.history where table_name = 'smena' and "
                                  "action = 'U' and changes -> 'kol_vo' is not null order by id desc limit 1"))
            .value(0, "row_id")
            .toLongLong();
    history::EntryHistoryWindow entryWindow(dm);
    entryWindow.load(QStringLiteral("smena"), entry);
    std::printf("entry %lld: %d changes\n", entry, entryWindow.model()->rowCount());
    ok &= measure(dm, QStringLiteral("\"История записи\": an entry's changes into the window"),
                  history::recordSql(QStringLiteral("smena"), entry), kRatioEntry,
                  [&] { entryWindow.load(QStringLiteral("smena"), entry); });

    // The busiest month, whole and for one worker.
    const RowSet busiest = dm.control(QStringLiteral(
        "select to_char(date_trunc('month', changed_at), 'YYYY-MM-DD') as month, count(*) as n from "
        "accounts_dep.history group by 1 order by 2 desc limit 1"));
    const QDate first = QDate::fromString(busiest.value(0, "month").toString(), Qt::ISODate);
    const QDate last = first.addMonths(1).addDays(-1);
    Spreadsheet spreadsheet;
    history::ChangeHistoryWindow periodWindow(dm, spreadsheet);
    periodWindow.setPeriod(first, last);
    periodWindow.reload();
    std::printf("month %s: %s changes, %d listed\n", qPrintable(first.toString(QStringLiteral("MM.yyyy"))),
                qPrintable(busiest.value(0, "n").toString()), periodWindow.model()->rowCount());
    ok &= measure(dm, QStringLiteral("\"История изменений\": the busiest month into the window"),
                  history::periodSql(periodWindow.filter(), history::ChangeHistoryWindow::listed), kRatioMonth,
                  [&] { periodWindow.reload(); });
    history::Filter oneWorker = periodWindow.filter();
    oneWorker.worker = dm.control(QStringLiteral("select worker from accounts_dep.history where worker is not "
                                                 "null order by id desc limit 1"))
                           .value(0, "worker")
                           .toLongLong();
    ok &= measure(dm, QStringLiteral("\"История изменений\": one worker's month"),
                  history::periodSql(oneWorker, history::ChangeHistoryWindow::listed), kRatioMonth,
                  [&] {
                      history::HistoryModel lines({history::HistoryModel::When, history::HistoryModel::Record,
                                                   history::HistoryModel::What});
                      lines.setPage(history::Reader(dm).period(oneWorker, history::ChangeHistoryWindow::listed));
                  });

    ok &= historyPlan(dm, QStringLiteral("history of an entry"), history::recordSql(QStringLiteral("smena"), entry));
    ok &= historyPlan(dm, QStringLiteral("history of a month"),
                      history::periodSql(periodWindow.filter(), history::ChangeHistoryWindow::listed));
    return ok ? 0 : 1;
}
