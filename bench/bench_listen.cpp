// A listening program for bench/run: the journal on a day of the stress
// run's month and the hours timesheet of that month, both on screen (an
// offscreen one) and following the database while the stress run's
// workstations work, for as long as asked. Then it says how often each
// reloaded against the changes it heard, and whether each still shows
// exactly what the database holds.
//
//   bench_listen <database> <server> [--seconds 40] [--day 2026-03-05]
//
// Prints "ready" once it listens, then at the end "@listen" lines:
//   @listen<TAB>heard<TAB>N<TAB>own<TAB>N<TAB>losses<TAB>N<TAB>cpu-ms<TAB>N
//   @listen<TAB><window><TAB>changes<TAB>N<TAB>reloads<TAB>N<TAB>failed<TAB>N
//          <TAB>longest-wait-ms<TAB>N<TAB>seconds<TAB>S<TAB>follows<TAB>yes|no
#include "app/connection.h"
#include "app/liverefresh.h"
#include "data/changelistener.h"
#include "data/datamodule.h"
#include "data/dberror.h"
#include "journal/journalwindow.h"
#include "timesheets/hourssheet.h"
#include "timesheets/hourstimesheetwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace tabel;

namespace {

QString text(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// The rows a query shows, and the rows the database holds for it now.
bool showsTheDatabase(ResultSet &set)
{
    const RowSet fresh = set.fetch(set.params());
    if (fresh.size() != set.rowCount())
        return false;
    for (int r = 0; r < fresh.size(); ++r)
        for (int c = 0; c < fresh.columns.size(); ++c)
            if (text(fresh.rows[r][c]) != text(set.value(r, fresh.columns[c])))
                return false;
    return true;
}

long cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return long(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int seconds = 40;
    QDate day(2026, 3, 5);
    for (qsizetype i = args.size() - 2; i >= 0; --i) {
        if (args[i] == QLatin1String("--seconds")) {
            seconds = args[i + 1].toInt();
            args.remove(i, 2);
        } else if (args[i] == QLatin1String("--day")) {
            day = QDate::fromString(args[i + 1], Qt::ISODate);
            args.remove(i, 2);
        }
    }
    if (args.size() != 2 || seconds <= 0 || !day.isValid()) {
        std::fprintf(stderr, "usage: bench_listen <database> <server> [--seconds N] [--day yyyy-mm-dd]\n");
        return 2;
    }

    DataModule dm;
    try {
        dm.open(connectionString(args[0], args[1]));
    } catch (const DbError &e) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(e.text()));
        return 2;
    }
    ChangeListener listener(dm);
    listener.start();

    JournalWindow journal(dm);
    journal.journal().setLoginWord(QStringLiteral("5283"));
    journal.journal().setHiddenMark(QStringLiteral("ta"));
    journal.show();
    journal.setPickedDate(day);
    journal.changeDate();
    HoursTimesheetWindow hours(dm);
    hours.show();
    hours.yearBox()->setCurrentText(QString::number(day.year()));
    hours.monthBox()->setCurrentIndex(day.month() - 1);
    hours.changeMonth();

    QElapsedTimer wait;
    wait.start();
    while (!listener.isListening() && wait.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 50);
    if (!listener.isListening()) {
        std::fprintf(stderr, "not listening after 10 s\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QElapsedTimer run;
    run.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double ran = run.elapsed() / 1000.0;

    const ChangeListener::Counts &heard = listener.counts();
    std::printf("@listen\theard\t%lld\town\t%lld\tlosses\t%d\tcpu-ms\t%ld\n", static_cast<long long>(heard.heard),
                static_cast<long long>(heard.own), heard.losses, cpuMs());
    auto report = [&](const char *name, QWidget &window, std::initializer_list<ResultSet *> sets) {
        bool follows = true;
        try {
            for (ResultSet *set : sets)
                follows = follows && showsTheDatabase(*set);
        } catch (const DbError &) {
            follows = false;
        }
        const LiveRefresh::Counts &c = window.findChild<LiveRefresh *>()->counts();
        std::printf("@listen\t%s\tchanges\t%lld\treloads\t%lld\tfailed\t%lld\tlongest-wait-ms\t%lld\tseconds\t%.1f"
                    "\tfollows\t%s\n",
                    name, static_cast<long long>(c.changes), static_cast<long long>(c.reloads),
                    static_cast<long long>(c.failed), static_cast<long long>(c.longestWaitMs), ran,
                    follows ? "yes" : "no");
    };
    report("journal", journal, {&dm.smena(1), &dm.smena(2), &dm.smena(3), &dm.smena(4)});
    report("hours timesheet", hours, {&dm.hTabel(1), &dm.hTabel(2), &dm.hTabel(3)});
    return 0;
}
