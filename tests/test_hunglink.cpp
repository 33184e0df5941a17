// A server that stops answering. Between the program and the server sits
// the bench's proxy, made to stop forwarding in the middle of an action (a
// hung server or a dead VPN keeps what was sent and answers nothing); as
// root, also a link really cut: the server in a network namespace of the
// test's own, its side of a veth pair taken down. No action waits longer
// than its bound; it ends with the lost-connection message, nothing of it
// is written, also when the held trip reaches the server afterwards; the
// next action connects again. While a statement takes long the windows
// are still painted and the hourglass shows.
#include "app/connection.h"
#include "bench/tripproxy.h"
#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/serverlink.h"
#include "data/sessionsetup.h"
#include "data/transaction.h"
#include "fixtures.h"
#include "journal/journal.h"
#include "journal/shiftentry.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <unistd.h>

using namespace tabel;
using namespace tabel::test;
using namespace std::chrono_literals;

namespace {

QString host()
{
    return qEnvironmentVariable("TABEL_TEST_HOST", QStringLiteral("127.0.0.1"));
}

// How long an action may wait for a server that does not answer.
constexpr qint64 kActionBoundMs = 20000;

struct Ended
{
    qint64 ms = 0;
    std::optional<DbError> error;
};

template <class F>
Ended timed(F &&action)
{
    Ended out;
    QElapsedTimer clock;
    clock.start();
    try {
        action();
    } catch (const DbError &e) {
        out.error = e;
    }
    out.ms = clock.elapsed();
    return out;
}

const QDate kDay(2026, 3, 5);

// A new entry of worker 1 on the shop's operation 11, ready to save.
struct NewEntry
{
    explicit NewEntry(DataModule &dm) : journal(dm), entry(journal)
    {
        journal.setHiddenMark(QStringLiteral("ta"));
        fields = entry.beginNew(kDay);
        entry.takeWorker(shopWorker(1));
        entry.takeOperation(shopOperation(11));
        fields.worker = shopWorker(1).name;
        fields.operation = shopOperation(11).text;
        fields.quantity = QStringLiteral("12");
        fields.hours = QStringLiteral("8");
    }
    bool save() { return entry.save(fields, kDay); }

    Journal journal;
    ShiftEntry entry;
    EntryFields fields;
};

// Runs a command; its output when it fails.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAll());
    return {};
}

} // namespace

class HungLinkTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_dm; // straight to the server, to look

    QString written()
    {
        return rowsText(*m_dm, QStringLiteral("select 'entry', w_id, data, time from accounts_dep.smena union all "
                                              "select 'sheet', w_id, null, d5 from accounts_dep.h_tabel union all "
                                              "select 'kind', id, null, null from accounts_dep.vid_oper order by 1, 2"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connect(QStringLiteral("look"));
        loadShop(*m_dm);
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The proxy stops forwarding at a given point of an action.
    void serverStopsAnswering_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("a statement") << "read";
        QTest::newRow("a new entry's last trip, the commit in it") << "save";
        QTest::newRow("a connection being opened") << "open";
    }
    void serverStopsAnswering()
    {
        QFETCH(QString, action);
        bench::TripProxy proxy(host().toStdString(), 5432);
        QVERIFY(proxy.listen(host().toStdString()));
        const QString throughProxy = connectionString(m_db->name(), host(), proxy.port());
        DataModule dm(QStringLiteral("hung"));
        const QString before = written();

        Ended ended;
        if (action == QLatin1String("open")) {
            proxy.setForwarding(false);
            ended = timed([&] { dm.open(throughProxy); });
        } else {
            dm.open(throughProxy);
            if (action == QLatin1String("read")) {
                proxy.setForwarding(false);
                ended = timed([&] { dm.control(QStringLiteral("select count(*) as n from accounts_dep.smena")); });
            } else {
                NewEntry entry(dm);
                // The first trip (the checks and the entry written) goes
                // through; the second (the day posted, the commit, the
                // journal's reload) is held.
                proxy.stopAfterTrips(1);
                ended = timed([&] { entry.save(); });
            }
        }
        QVERIFY(ended.error);
        if (action != QLatin1String("open")) {
            QVERIFY(ended.error->connectionLost());
            QCOMPARE(ended.error->text(), QString::fromUtf8(connectionLostMessage));
        }
        qInfo("%s: given up after %lld ms", qPrintable(action), ended.ms);
        // Given up by the bound, not before it and not much after.
        QVERIFY2(ended.ms >= sessionsetup::connectSeconds * 1000 - 500, qPrintable(QString::number(ended.ms)));
        QVERIFY2(ended.ms <= kActionBoundMs, qPrintable(QString::number(ended.ms)));

        // What the proxy held reaches the server now, after the program
        // gave up: still nothing is written.
        proxy.setForwarding(true);
        QTest::qWait(500);
        QCOMPARE(written(), before);

        if (action != QLatin1String("open")) {
            // The next action connects again and works.
            QCOMPARE(dm.control(QStringLiteral("select 1 as x")).value(0, "x").toInt(), 1);
            QVERIFY(!dm.connectionLost());
        }
    }

    // The link really cut: the server in a network namespace of the
    // test's own, reached over a veth pair whose side here goes down in
    // the middle of a transaction.
    void linkCut()
    {
        if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            QSKIP("needs root and the ip command");
        const QString prefix = qEnvironmentVariable("TABEL_NETNS_PREFIX", QStringLiteral("tblcut%1").arg(getpid() % 1000));
        const QString net = qEnvironmentVariable("TABEL_NETNS_NET", QStringLiteral("10.%1.%2").arg(200 + getpid() % 50).arg(getpid() % 250));
        const QString ns = prefix + QStringLiteral("ns"), here = prefix + QStringLiteral("h"),
                      there = prefix + QStringLiteral("n");
        const QString server = net + QStringLiteral(".2");
        const QString pgbin = QStringLiteral("/usr/lib/postgresql/15/bin");
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString data = work.filePath(QStringLiteral("data"));

        auto cleanup = qScopeGuard([&] {
            run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("runuser"),
                                       QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                       pgbin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data,
                                       QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
            run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("del"), here});
            run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns});
        });
        const QList<QStringList> setUp = {
            {QStringLiteral("netns"), QStringLiteral("add"), ns},
            {QStringLiteral("link"), QStringLiteral("add"), here, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), there},
            {QStringLiteral("link"), QStringLiteral("set"), there, QStringLiteral("netns"), ns},
            {QStringLiteral("addr"), QStringLiteral("add"), net + QStringLiteral(".1/24"), QStringLiteral("dev"), here},
            {QStringLiteral("link"), QStringLiteral("set"), here, QStringLiteral("up")},
            {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("ip"), QStringLiteral("addr"),
             QStringLiteral("add"), server + QStringLiteral("/24"), QStringLiteral("dev"), there},
            {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("ip"), QStringLiteral("link"),
             QStringLiteral("set"), there, QStringLiteral("up")},
            {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("ip"), QStringLiteral("link"),
             QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        };
        for (const QStringList &step : setUp) {
            const QString failed = run(QStringLiteral("ip"), step);
            if (!failed.isEmpty())
                QSKIP(qPrintable(QStringLiteral("no network namespace here: ") + failed));
        }
        // A server of its own there, with the program's login.
        QFile password(work.filePath(QStringLiteral("pw")));
        QVERIFY(password.open(QIODevice::WriteOnly));
        password.write("vbtkmsa\n");
        password.close();
        QCOMPARE(run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:"), work.path()}), QString());
        QCOMPARE(run(QStringLiteral("runuser"),
                     {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgbin + QStringLiteral("/initdb"),
                      QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("sys"),
                      QStringLiteral("--pwfile=") + password.fileName(), QStringLiteral("-A"),
                      QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                      QStringLiteral("--locale=C.UTF-8")}),
                 QString());
        {
            QFile hba(data + QStringLiteral("/pg_hba.conf"));
            QVERIFY(hba.open(QIODevice::Append));
            hba.write(QStringLiteral("host all all %1.0/24 scram-sha-256\n").arg(net).toUtf8());
        }
        QCOMPARE(run(QStringLiteral("ip"),
                     {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("runuser"), QStringLiteral("-u"),
                      QStringLiteral("postgres"), QStringLiteral("--"), pgbin + QStringLiteral("/pg_ctl"),
                      QStringLiteral("-D"), data, QStringLiteral("-l"), work.filePath(QStringLiteral("log")),
                      QStringLiteral("-w"), QStringLiteral("-o"),
                      QStringLiteral("-c listen_addresses=%1 -p 5432 -k %2 -c fsync=off").arg(server, work.path()),
                      QStringLiteral("start")}),
                 QString());

        DataModule dm(QStringLiteral("cut"));
        dm.open(connectionString(QStringLiteral("postgres"), server));
        dm.execute(QStringLiteral("t"), QStringLiteral("create table cut_check(x integer)"));
        const auto rows = [&dm] {
            return dm.control(QStringLiteral("select count(*) as n from cut_check")).value(0, "n").toInt();
        };

        const Ended ended = timed([&] {
            Transaction tx(dm);
            dm.execute(QStringLiteral("t"), QStringLiteral("insert into cut_check values (1)"));
            QCOMPARE(run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), here, QStringLiteral("down")}),
                     QString());
            tx.commit();
        });
        QVERIFY(ended.error && ended.error->connectionLost());
        qInfo("link cut: given up after %lld ms", ended.ms);
        QVERIFY2(ended.ms <= kActionBoundMs, qPrintable(QString::number(ended.ms)));

        QCOMPARE(run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), here, QStringLiteral("up")}),
                 QString());
        // The link is back: the next action connects again, and the
        // transaction cut in the middle left nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                try {
                    return rows() == 0;
                } catch (const DbError &) {
                    return false;
                }
            }(),
            20000);
    }

    // A statement that takes long: the windows are painted meanwhile, the
    // hourglass shows after half a second and goes afterwards; timers wait
    // until the statement is done, so nothing they start can send a
    // statement in between. A quick statement shows no hourglass.
    void windowsPaintedWhileWaiting()
    {
        struct Painted : QWidget
        {
            int paints = 0;
            bool busyWhenPainted = false;
            bool *busy = nullptr;
            void paintEvent(QPaintEvent *) override
            {
                ++paints;
                busyWhenPainted = busyWhenPainted || *busy;
            }
        };
        bool busy = false;
        QList<bool> shown;
        ServerLink::setBusyIndicator([&](bool on) {
            busy = on;
            shown << on;
        });
        const auto restore = qScopeGuard([] { ServerLink::setBusyIndicator({}); });
        Painted window;
        window.busy = &busy;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        int timerFired = 0;
        QTimer::singleShot(100, [&] { ++timerFired; });
        // Asked to repaint from elsewhere while the statement runs.
        std::thread other([&window] {
            std::this_thread::sleep_for(900ms);
            QMetaObject::invokeMethod(&window, [&window] { window.update(); }, Qt::QueuedConnection);
        });
        const int paintsBefore = window.paints;
        m_dm->control(QStringLiteral("select pg_sleep(1.5)"));
        const int firedDuring = timerFired;
        other.join();
        QVERIFY(window.paints > paintsBefore);
        QVERIFY(window.busyWhenPainted);
        QCOMPARE(shown, (QList<bool>{true, false}));
        QCOMPARE(firedDuring, 0);
        QTRY_COMPARE(timerFired, 1);

        shown.clear();
        m_dm->control(QStringLiteral("select pg_sleep(0.1)"));
        QCOMPARE(shown, QList<bool>());
    }
};

QTEST_MAIN(HungLinkTest)
#include "test_hunglink.moc"
