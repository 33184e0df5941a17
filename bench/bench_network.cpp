// The program's main user actions over a slow link.
//   bench_network database host
// Starts the round-trip proxy in front of the server, brings the program
// up through it (the same windows and rules a user works with, offscreen)
// and plays each action first with no delay and then with 25 ms each way.
// For each action it prints the round trips (the first time and again) and
// the time at 0 ms and at 25 ms, each with its target, as "@trips" lines
// for bench/run; it exits non-zero when a target is missed.
//
// Time targets: at 0 ms an action must stay within what a user takes for
// immediate; at 25 ms each way it may take only what its round trips
// cost on top of that (two crossings of the link per trip, at most its
// target count of them) and a small allowance, so no waiting hides
// outside the trips counted.
#include "app/application.h"
#include "app/buildstamp.h"
#include "app/connection.h"
#include "app/controlnames.h"
#include "app/listwindow.h"
#include "app/loginwindow.h"
#include "app/startup.h"
#include "bench/benchkit.h"
#include "bench/probe.h"
#include "bench/tripproxy.h"
#include "data/datamodule.h"
#include "data/sqltext.h"
#include "journal/entrywindow.h"
#include "journal/hoursposting.h"
#include "journal/journalwindow.h"
#include "reference/operationwindows.h"
#include "reference/productswindow.h"
#include "reference/workerswindow.h"
#include "timesheets/hourstimesheetwindow.h"
#include "timesheets/monthtimesheetwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace tabel;
using bench::TripProxy;

namespace {

constexpr int kRuns = 5;
constexpr int kSlowMs = 25;
// What a user takes for immediate.
constexpr double kImmediateMs = 300;
// Work on either side of the link beyond its trips, at 25 ms.
constexpr double kAllowanceMs = 60;

struct Sample
{
    int trips = 0;
    double ms = 0;
};

struct Row
{
    QString action;
    int target = 0;
    int firstTrips = -1;
    int againTrips = 0;
    std::vector<double> fast, slow;
};

class Meter
{
public:
    explicit Meter(TripProxy &proxy) : m_proxy(proxy) {}
    void start()
    {
        m_proxy.resetCounts();
        m_clock.start();
    }
    Sample read() const { return {m_proxy.trips(), double(m_clock.nsecsElapsed()) / 1e6}; }

private:
    TripProxy &m_proxy;
    QElapsedTimer m_clock;
};

// Opens a window the way the user does (the action given) and takes the
// sample when it is shown, its rows read; then closes it. `atShow` runs
// first, for a window whose measured action comes after it opened.
class WindowOpening : public QObject
{
public:
    WindowOpening(QWidget *window, std::function<void()> atShow = {})
        : m_window(window), m_atShow(std::move(atShow))
    {
        window->installEventFilter(this);
    }
    ~WindowOpening() override { m_window->removeEventFilter(this); }
    std::function<Sample()> sampleAtShow;
    Sample sample;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first showing only: the journal may have its hidden windows
        // give back their surfaces afterwards.
        if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            if (sampleAtShow)
                sample = sampleAtShow();
            if (m_atShow)
                m_atShow();
            QTimer::singleShot(0, m_window, [w = m_window] {
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_atShow;
    bool m_shown = false;
};

struct Fixture
{
    QDate busyDay;
    QDate busyMonth;
    int worker = 0;
    WorkerPick workerPick;
    OperationPick operationPick;
    // The entries the runs write carry colours no other entry has.
    int colour = 0;
};

Fixture fixture(DataModule &dm)
{
    Fixture f;
    f.busyMonth = dm.control(QStringLiteral("select date_trunc('month', data)::date as m from accounts_dep.smena "
                                            "group by 1 order by count(*) desc limit 1"))
                      .value(0, QStringLiteral("m"))
                      .toDate();
    f.busyDay = dm.control(QStringLiteral("select data from accounts_dep.smena where ok<>'ta' group by data "
                                          "order by count(*) desc, data desc limit 1"))
                    .value(0, QStringLiteral("data"))
                    .toDate();
    const RowSet w = dm.control(QStringLiteral(
        "select p.id, p.s_caption from cmn_contractor.person p join accounts_dep.smena s on s.w_id = p.id "
        "where trim(p.s_caption) <> '' "
        "group by p.id, p.s_caption order by count(*) desc limit 1"));
    f.workerPick.id = w.value(0, QStringLiteral("id")).toInt();
    f.workerPick.name = w.value(0, QStringLiteral("s_caption")).toString().trimmed();
    const RowSet o = dm.control(QStringLiteral(
        "select o.id, o.i_id, o.naimen, i.marka, v.vid, min(n.price)::numeric as cena from accounts_dep.oper o "
        "join accounts_dep.norm n on n.o_id = o.id join accounts_dep.izdel i on i.id = o.i_id join "
        "accounts_dep.vid_oper v on v.id = o.vid where upper(v.vid) not like '%КРАСКА%' group by o.id, "
        "o.i_id, o.naimen, i.marka, v.vid order by o.id limit 1"));
    f.operationPick.operationId = o.value(0, QStringLiteral("id")).toInt();
    f.operationPick.productId = o.value(0, QStringLiteral("i_id")).toLongLong();
    f.operationPick.naimen = o.value(0, QStringLiteral("naimen")).toInt();
    f.operationPick.text = QStringLiteral("%1; %2").arg(o.value(0, QStringLiteral("marka")).toString(),
                                                        o.value(0, QStringLiteral("vid")).toString());
    f.operationPick.basePrice = o.value(0, QStringLiteral("cena")).toDouble();
    f.operationPick.price = f.operationPick.basePrice;
    f.colour = std::max(900000, dm.control(QStringLiteral("select coalesce(max(color), 0) as c from accounts_dep.smena"))
                                    .value(0, QStringLiteral("c"))
                                    .toInt());
    return f;
}

QString printed(double ms)
{
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
}

// Starts the program as a user does, through the proxy; the trips and the
// time until it waits at the login window, the version gate done.
Sample startUp(TripProxy &proxy, const QString &db, const QString &host)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_program"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proxy.resetCounts();
    const long long started = bench::monotonicNs();
    p.start(program, {QStringLiteral("idle"), db, host, QString::number(proxy.port())});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, -1};
    }
    Sample s{proxy.trips(), -1};
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("shown "))
            s.ms = double(line.mid(6).toLongLong() - started) / 1e6;
    return p.exitCode() == 0 ? s : Sample{-1, -1};
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    const QStringList args = app.arguments();
    const QString db = args.value(1, QStringLiteral("tabel_bench"));
    const QString host = args.value(2, QStringLiteral("127.0.0.1"));

    TripProxy proxy(host.toStdString(), 5432);
    if (!proxy.listen(host.toStdString())) {
        std::printf("the proxy cannot listen on %s\n", qPrintable(host));
        return 1;
    }
    std::printf("proxy on %s:%d in front of %s:5432\n", qPrintable(host), proxy.port(), qPrintable(host));

    std::vector<Row> rows;
    auto row = [&rows](const QString &action, int target) -> Row & {
        for (Row &r : rows)
            if (r.action == action)
                return r;
        Row r;
        r.action = action;
        r.target = target;
        rows.push_back(r);
        return rows.back();
    };
    auto record = [&](Row &r, const Sample &s, bool slow, bool first) {
        if (first && !slow)
            r.firstTrips = s.trips;
        else
            r.againTrips = std::max(r.againTrips, s.trips);
        (slow ? r.slow : r.fast).push_back(s.ms);
    };

    const QString rowStartUp = QStringLiteral("program start to the login window, connection included");
    for (int delay : {0, kSlowMs}) {
        proxy.setDelay(std::chrono::milliseconds(delay));
        for (int i = 0; i <= kRuns; ++i)
            record(row(rowStartUp, 10), startUp(proxy, db, host), delay > 0, i == 0);
    }

    Startup startup(currentBuildStamp());
    // BENCH_COMMLOG=1: the driver's own log of every message, in /tmp.
    startup.setConnectionString(connectionString(db, host, proxy.port())
                                + (qEnvironmentVariableIsSet("BENCH_COMMLOG") ? QStringLiteral(";CommLog=1")
                                                                               : QString()));
    if (!startup.start({db, host}))
        return 1;
    DataModule &dm = startup.data();
    const Fixture f = fixture(dm);
    JournalWindow &journal = startup.journal();
    EntryWindow &editor = startup.entryEditor();
    editor.setWorkerPicker([&f](int) { return std::optional<WorkerPick>(f.workerPick); });
    editor.setOperationPicker([&f](int, PayConditions) { return std::optional<OperationPick>(f.operationPick); });
    Meter meter(proxy);
    int colour = f.colour;

    auto measureAll = [&](bool slow, bool first) {
        // The journal: "Обновить", and a change of date (the four shifts).
        journal.setPickedDate(f.busyDay);
        journal.changeDate();
        meter.start();
        journal.refresh();
        record(row(QStringLiteral("the journal's \"Обновить\" (four shifts)"), 2), meter.read(), slow, first);
        journal.setPickedDate(f.busyDay.addDays(-1));
        meter.start();
        journal.changeDate();
        record(row(QStringLiteral("the journal: a change of date (four shifts)"), 2), meter.read(), slow, first);

        // A new shift entry saved with its hours posting, the journal back
        // on today's date.
        {
            // As the editor's "Запись" does it, from the editor opened on
            // the journal's "Добавить" to the journal back on today.
            journal.setPickedDate(QDate::currentDate());
            journal.changeDate();
            journal.runFromJournal([&] {
                editor.prepareNew();
                editor.pickWorker();
                editor.pickOperation();
                editor.findChild<QLineEdit *>(QLatin1String(names::entryQuantity))->setText(QStringLiteral("10"));
                editor.findChild<QLineEdit *>(QLatin1String(names::entryHours))->setText(QStringLiteral("1"));
                editor.findChild<QLineEdit *>(QLatin1String(names::entryColour))->setText(QString::number(++colour));
                meter.start();
                editor.save();
            });
            record(row(QStringLiteral("a new shift entry saved with its hours posting, the journal reloaded"), 4),
                   meter.read(), slow, first);
        }

        // "Общий табель" opened from the menu, on the current month.
        {
            WindowOpening opening(&startup.monthTimesheet());
            opening.sampleAtShow = [&] { return meter.read(); };
            meter.start();
            journal.menuAction(QStringLiteral("actGeneralSheet"))->trigger();
            record(row(QStringLiteral("\"Общий табель\" opened from the menu"), 3), opening.sample, slow, first);
        }

        // The month rebuild of the busiest month, the sheet read again.
        {
            HoursTimesheetWindow &hours = startup.hoursTimesheet();
            Sample rebuilt;
            WindowOpening opening(&hours, [&] {
                hours.yearBox()->setCurrentIndex(hours.yearBox()->findText(QString::number(f.busyMonth.year())));
                hours.monthBox()->setCurrentIndex(f.busyMonth.month() - 1);
                meter.start();
                hours.rebuildButton()->click();
                rebuilt = meter.read();
            });
            journal.menuAction(QStringLiteral("actShiftSheet"))->trigger();
            record(row(QStringLiteral("the month rebuild (\"Перестроить\"), the sheet read again"), 3), rebuilt,
                   slow, first);
        }

        // Each reference list opened from the menu.
        const std::pair<const char *, QWidget *> lists[] = {
            {"actWorkers", &startup.workers()},
            {"actProducts", &startup.products()},
            {"actPrices", &startup.operationWindows().operations},
            {"actOperationKinds", &startup.operationWindows().kinds},
        };
        for (const auto &[action, window] : lists) {
            WindowOpening opening(window);
            opening.sampleAtShow = [&] { return meter.read(); };
            meter.start();
            journal.menuAction(QLatin1String(action))->trigger();
            record(row(QStringLiteral("a list window opened from the menu: \"%1\"")
                           .arg(journal.menuAction(QLatin1String(action))->text()),
                       1),
                   opening.sample, slow, first);
        }
    };

    // A message box is no part of any action measured: it is written down,
    // closed, and fails the run.
    QStringList boxes;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
            box->reject();
        }
    });
    boxWatch.start(50);
    // A window left open by a failed step must not keep the run waiting.
    QTimer stuck;
    QWidget *stuckWindow = nullptr;
    QObject::connect(&stuck, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w == stuckWindow && w != &startup.journal()) {
            boxes << QStringLiteral("a window stayed open: ") + w->objectName();
            std::fprintf(stderr, "a window stayed open: %s\n", qPrintable(w->objectName()));
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        }
        stuckWindow = w;
    });
    stuck.start(60000);

    int status = 0;
    QTimer::singleShot(0, [&] {
        // Inside the journal once the login has shown it.
        QTimer::singleShot(100, [&] {
            for (int delay : {0, kSlowMs}) {
                proxy.setDelay(std::chrono::milliseconds(delay));
                for (int i = 0; i <= kRuns; ++i)
                    measureAll(delay > 0, i == 0);
            }
            journal.reject();
        });
        startup.login().wordField()->setText(QStringLiteral("5283"));
        startup.login().login();
        QCoreApplication::exit(0);
    });
    app.exec();

    // The entries the runs wrote go again, and so do their hours.
    proxy.setDelay(std::chrono::milliseconds(0));
    dm.execute(QStringLiteral("cleanup"), QStringLiteral("delete from accounts_dep.smena where color > %1")
                                              .arg(f.colour));
    for (int s = 1; s <= 4; ++s)
        HoursPosting(dm).remove(pieceWorkKey(f.workerPick.id, s, QDate::currentDate()));

    for (Row &r : rows) {
        // The first time after the start is measured apart; the runs at
        // 0 ms then count every run but that first one.
        if (!r.fast.empty() && r.action != rowStartUp)
            r.fast.erase(r.fast.begin());
        const double fast = bench::median(r.fast), slow = bench::median(r.slow);
        const double slowCap = fast + r.target * 2 * kSlowMs + kAllowanceMs;
        const bool startUp = r.action == rowStartUp;
        // Start-up has a yardstick of its own (bench_startup); here only
        // its trips and what they cost.
        const bool fastOk = startUp || fast <= kImmediateMs;
        const bool ok = r.firstTrips >= 0 && r.firstTrips <= r.target && r.againTrips <= r.target && fastOk
            && slow <= slowCap;
        std::printf("@trips\t%s\t%d\t%d\t<= %d\t%s\t%s\t%s\t<= %s\t%s\n", qPrintable(r.action), r.firstTrips,
                    r.againTrips, r.target, qPrintable(printed(fast)),
                    startUp ? "" : qPrintable(QStringLiteral("<= %1 ms").arg(kImmediateMs)),
                    qPrintable(printed(slow)), qPrintable(printed(slowCap)), ok ? "ok" : "MISSED");
        if (!ok)
            status = 1;
    }
    if (!boxes.isEmpty())
        status = 1;
    std::fflush(stdout);
    return status;
}
