// The month close check on a database with years of entries.
//   bench_monthcheck database host
//     "Проверить" on the busiest month, as the window runs it (the
//     statement, the rows read and the findings made of them), next to the
//     server's own time for the check's statement; how many statements it
//     sends; the statement's plan. The check must take under a second.
// Exits non-zero when a target is missed.
#include "app/connection.h"
#include "bench/benchkit.h"
#include "data/datamodule.h"
#include "timesheets/monthcheck.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <vector>

using namespace tabel;

namespace {

struct Month
{
    int month = 0;
    int year = 0;
    qlonglong entries = 0;
};

// The complete month with the most journal entries.
Month busiest(DataModule &dm)
{
    const RowSet r = dm.control(QStringLiteral(
        "select extract(month from data)::integer as m, extract(year from data)::integer as y, "
        "count(*) as n from accounts_dep.smena where data < date_trunc('month', current_date) "
        "group by 1, 2 order by 3 desc, 2 desc, 1 desc limit 1"));
    return {r.value(0, QStringLiteral("m")).toInt(), r.value(0, QStringLiteral("y")).toInt(),
            r.value(0, QStringLiteral("n")).toLongLong()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    DataModule dm;
    dm.open(connectionString(args.value(0, QStringLiteral("tabel_bench")),
                             args.value(1, QStringLiteral("127.0.0.1"))));
    const Month m = busiest(dm);
    if (m.month == 0) {
        std::printf("no complete month of entries to check\n");
        return 1;
    }
    const QDate today = QDate::currentDate();
    const QString sql = MonthCheck::sql(m.month, m.year, today);

    MonthCheckResult result;
    int statements = 0;
    dm.setTrace([&statements](const QString &, const QString &) { ++statements; });
    result = MonthCheck(dm).run(m.month, m.year, today);
    dm.setTrace(nullptr);

    std::vector<double> client, server;
    for (int i = 0; i < 11; ++i) {
        client.push_back(bench::ms([&] { result = MonthCheck(dm).run(m.month, m.year, today); }));
        server.push_back(bench::serverMs(dm, sql));
    }
    std::printf("month %02d.%d, %lld journal entries: %d statement(s), %lld findings\n", m.month, m.year,
                m.entries, statements, qlonglong(result.findings.size()));
    std::printf("%s\n", qPrintable(monthcheck::summary(result)));
    const double measured = bench::median(client), baseline = bench::median(server);
    std::printf("%-44s median %8.2f ms\n", "\"Проверить\", findings made", measured);
    std::printf("%-44s median %8.2f ms\n", "EXPLAIN (ANALYZE) of the check's statement", baseline);
    bool ok = statements == 1;
    if (!ok)
        std::printf("MISSED: the check sent %d statements, not one\n", statements);
    ok &= bench::ratio(QStringLiteral("month close check of the busiest month, findings made"),
                       QStringLiteral("EXPLAIN (ANALYZE) of its statement"), measured, baseline,
                       bench::Goal::AtMost, 1.5, QStringLiteral("ms"), 1000);
    ok &= bench::plan(dm, QStringLiteral("month close check (a month)"), sql);
    return ok ? 0 : 1;
}
