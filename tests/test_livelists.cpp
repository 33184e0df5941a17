// Open lists following what another workstation writes: two data modules
// on one database, the program's own with its listening connection, and
// another one writing. Every list shows the other's change within a
// second; the journal, the hub, also keeps its row and scroll position,
// waits while the user types or another window is in front, reloads once
// for the program's own save, and goes on without a word when a
// connection is lost.
#include "app/controlnames.h"
#include "app/liverefresh.h"
#include "app/loginwindow.h"
#include "app/resultgrid.h"
#include "app/startup.h"
#include "data/changelistener.h"
#include "data/datamodule.h"
#include "fixtures.h"
#include "journal/journalwindow.h"
#include "modal.h"
#include "reference/norms.h"
#include "reference/operationwindows.h"
#include "reference/producteditor.h"
#include "reference/productswindow.h"
#include "reference/workereditor.h"
#include "reference/workerswindow.h"
#include "testdb.h"
#include "timesheets/auxiliaryjournalwindow.h"
#include "timesheets/hourstimesheetwindow.h"
#include "timesheets/monthtimesheetwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

class LiveListsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_own;
    std::unique_ptr<DataModule> m_other;
    std::unique_ptr<ChangeListener> m_listener;
    const QDate m_day{2026, 3, 5};

    // The journal on the day, shown as the program shows it after login.
    std::unique_ptr<JournalWindow> openJournal()
    {
        auto w = std::make_unique<JournalWindow>(*m_own);
        w->journal().setLoginWord("5283");
        w->journal().setHiddenMark("ta");
        w->show();
        w->setPickedDate(m_day);
        w->changeDate();
        return w;
    }
    static QTableView *gridOf(QWidget *w) { return w->findChild<QTableView *>(names::journalGrid); }
    static LiveRefresh *liveOf(QWidget *w) { return w->findChild<LiveRefresh *>(); }
    int idAt(JournalWindow &w, int row) { return w.journal().current().value(row, "id").toInt(); }

    void cutSession(int pid) { maintenance(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)); }
    void allowConnections(bool allow)
    {
        maintenance(QStringLiteral("alter database %1 allow_connections %2").arg(m_db->name(), allow ? "true" : "false"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_own = m_db->connect("own");
        m_other = m_db->connect("other");
        m_listener = std::make_unique<ChangeListener>(*m_own);
        m_listener->setRetryDelays(50, 400);
        m_listener->start();
    }
    void init()
    {
        allowConnections(true);
        loadShop(*m_other);
        addAuxiliaryKinds(*m_other);
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->isListening(), 5000);
        // What the fixture itself announced has been heard by the time
        // the test's windows open.
        QTest::qWait(100);
    }
    void cleanup() { clearQuitRequest(); }
    void cleanupTestCase()
    {
        allowConnections(true);
        m_listener.reset();
        m_other.reset();
        m_own.reset();
        m_db.reset();
    }

    // Each list, open in its window, shows what the other workstation
    // wrote within a second.
    void everyListFollows()
    {
        WorkerEditor workerEditor(*m_own);
        WorkersWindow workers(*m_own, workerEditor);
        ProductEditor productEditor(*m_own);
        ProductsWindow products(*m_own, productEditor);
        OperationWindows operations(*m_own);
        AuxiliaryJournalWindow auxiliary(*m_own);
        HoursTimesheetWindow hours(*m_own);
        MonthTimesheetWindow month(*m_own);
        JournalWindow journal(*m_own);
        const QDate today = QDate::currentDate();
        auto rowsOf = [](QWidget *w) {
            auto *grid = w->findChild<QTableView *>();
            return grid && grid->model() ? grid->model()->rowCount() : -1;
        };
        journal.journal().setHiddenMark("ta");
        // A worked day of the other workstation: the entry and its posting.
        // (The hours sheet finds worker 2 by his code, the monthly sheet
        // worker 1 by his id.)
        auto workedDay = [this](int worker) {
            return [this, worker] {
                addEntry(*m_other, {.worker = worker, .date = m_day, .hours = 8});
                m_other->execute("t", QStringLiteral("insert into accounts_dep.h_tabel(w_id, smena, month, year, d5) "
                                                     "values (%1, 1, 3, 2026, 8)").arg(worker));
            };
        };
        struct Case
        {
            const char *name;
            QDialog *window;
            std::function<void()> open;
            std::function<void()> write;
            std::function<bool()> shows;
        };
        const Case cases[] = {
            {"workers", &workers, [&] { workers.openManaging(); },
             [&] { m_other->execute("t", "insert into accounts_dep.person(fio, s_staffpos_hl) values ('Сидоров', '')"); },
             [&] { return rowsOf(&workers) == 3; }},
            {"products", &products, [&] { products.openManaging(); },
             [&] {
                 m_other->execute("t", "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, id_class_item, "
                                       "id_msm_bs) values (503, 'КС-300', 1, 10, 6)");
             },
             [&] { return rowsOf(&products) == 3; }},
            {"operation prices", &operations.operations, [&] { operations.operations.openManaging(); },
             [&] { m_other->execute("t", "insert into accounts_dep.norm(o_id, norma, prize, price) values (11, 5, 0, 9)"); },
             [&] {
                 ResultSet &oper = m_own->oper();
                 for (int r = 0; r < oper.rowCount(); ++r)
                     if (oper.value(r, "id").toInt() == 11)
                         return oper.value(r, "cena").toDouble() == 9.0;
                 return false;
             }},
            {"operation kinds", &operations.kinds, [&] { operations.kinds.openManaging(); },
             [&] { m_other->execute("t", "insert into accounts_dep.vid_oper(vid) values ('Гибка')"); },
             [&] { return rowsOf(&operations.kinds) == 5; }},
            {"nomenclature", &operations.nomenclature, [&] { operations.nomenclature.pickNomenclature(); },
             [&] { m_other->execute("t", "insert into cmn_classifier.item(id_level, s_caption) values (2, 'Уголки')"); },
             [&] { return rowsOf(&operations.nomenclature) == 2; }},
            {"norms", &operations.norms, [&] { operations.norms.openFor(12); },
             [&] { m_other->execute("t", "insert into accounts_dep.norm(o_id, norma, prize, price) values (12, 7, 0, 4)"); },
             // Two stored norms and the row for a new one.
             [&] { return operations.norms.model().rowCount() == 3; }},
            {"auxiliary works", &auxiliary, [&] { auxiliary.openOn(m_day); },
             [&] { addAuxEntry(*m_other, {.worker = 1, .date = m_day}); },
             [&] { return rowsOf(&auxiliary) == 1; }},
            {"hours timesheet", &hours, [&] { hours.openFor(m_day); }, workedDay(2),
             [&] { return hours.grid(1)->model()->rowCount() == 1; }},
            {"monthly timesheet", &month, [&] { month.open(SheetMode::PieceWork, m_day); }, workedDay(1),
             [&] { return rowsOf(&month) == 1; }},
            // Opened, the journal shows today.
            {"journal", &journal, [&] { journal.exec(); },
             [&] { addEntry(*m_other, {.worker = 2, .date = today}); },
             [&] { return gridOf(&journal)->model()->rowCount() == 1; }},
        };
        for (const Case &c : cases) {
            loadShop(*m_other);
            addAuxiliaryKinds(*m_other);
            QTest::qWait(100);
            qint64 took = -1;
            onModal(c.window->objectName(), [&](QWidget *) {
                QElapsedTimer clock;
                c.write();
                clock.start();
                while (!c.shows() && clock.elapsed() < 3000)
                    QTest::qWait(10);
                if (c.shows())
                    took = clock.elapsed();
                c.window->done(QDialog::Rejected);
            });
            c.open();
            if (took < 0 || took > 1000)
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(c.name, took < 0 ? QString("not shown")
                                                                                : QStringLiteral("%1 ms").arg(took))));
        }
    }

    // A row another workstation adds above the user's current row, or the
    // current row deleted: the user stays where they were.
    void journalKeepsRowAndScroll()
    {
        for (int i = 0; i < 30; ++i) {
            addEntry(*m_other, {.worker = 1, .date = m_day, .color = i});
            addEntry(*m_other, {.worker = 2, .date = m_day, .color = i});
        }
        auto w = openJournal();
        QTableView *grid = gridOf(w.get());
        QCOMPARE(grid->model()->rowCount(), 60);
        ResultSet &q = w->journal().current();
        q.setCurrentRow(45); // a row of the second worker, out of the first screen
        const int id = idAt(*w, 45);
        // Scrolled on so that the row stands in the middle of the screen.
        grid->verticalScrollBar()->setValue(30);
        const int scroll = grid->verticalScrollBar()->value();
        QCOMPARE(scroll, 30);

        addEntry(*m_other, {.worker = 1, .date = m_day, .color = 99});
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 61, 1000);
        QCOMPARE(q.currentRow(), 46);
        QCOMPARE(idAt(*w, 46), id);
        QCOMPARE(grid->selectionModel()->selectedRows().value(0).row(), 46);
        QCOMPARE(grid->verticalScrollBar()->value(), scroll);

        m_other->execute("t", QStringLiteral("delete from accounts_dep.smena where id=%1").arg(id));
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 60, 1000);
        // The row that took its place.
        QCOMPARE(q.currentRow(), 46);
        QCOMPARE(grid->verticalScrollBar()->value(), scroll);
    }

    // Only changes of the journal's own date reload it, and a burst of
    // them reloads it once.
    void journalReloadsForItsDateOnce()
    {
        auto w = openJournal();
        LiveRefresh *live = liveOf(w.get());
        const qint64 before = live->counts().reloads;
        addEntry(*m_other, {.worker = 1, .date = m_day.addDays(1)});
        addEntry(*m_other, {.worker = 1, .date = m_day.addMonths(-1)});
        QTest::qWait(600);
        QCOMPARE(live->counts().reloads, before);
        for (int shift = 1; shift <= 4; ++shift)
            addEntry(*m_other, {.worker = 2, .date = m_day, .shift = shift});
        QTRY_COMPARE_WITH_TIMEOUT(live->counts().reloads, before + 1, 1000);
        QTest::qWait(600);
        QCOMPARE(live->counts().reloads, before + 1);
        QCOMPARE(gridOf(w.get())->model()->rowCount(), 1);
        w->selectShift(4);
        QCOMPARE(gridOf(w.get())->model()->rowCount(), 1);
    }

    // Never while the user types in the window's fields, never under
    // another window of the program: then as soon as that is over.
    void journalWaitsWhileTheUserIsBusy()
    {
        auto w = openJournal();
        QTableView *grid = gridOf(w.get());
        auto *date = w->findChild<QDateEdit *>(names::journalDate);

        addEntry(*m_other, {.worker = 1, .date = m_day});
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(date, Qt::Key_Right);
            QTest::qWait(250);
            QCOMPARE(grid->model()->rowCount(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 1, 2000);

        QDialog editor(w.get());
        editor.setWindowModality(Qt::ApplicationModal);
        editor.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &editor);
        addEntry(*m_other, {.worker = 2, .date = m_day});
        QTest::qWait(1200);
        QCOMPARE(grid->model()->rowCount(), 1);
        editor.close();
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 2, 1000);
    }

    // The program's own change: the journal's own reload shows it, and the
    // journal does not read it again when the server announces it.
    void ownSaveReloadsOnce()
    {
        auto w = openJournal();
        int loads = 0;
        connect(&w->journal(), &Journal::loaded, this, [&] { ++loads; });
        const qint64 own = m_listener->counts().own;
        addEntry(*m_own, {.worker = 1, .date = m_day});
        w->refresh();
        QCOMPARE(loads, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->counts().own > own, 1000);
        QTest::qWait(600);
        QCOMPARE(loads, 1);

        // Back from another window of the program, the journal's own
        // activation (on today) answers what was heard while it was behind.
        w->runFromJournal([&] {
            QDialog editor(w.get());
            QTimer::singleShot(0, [&] {
                addEntry(*m_other, {.worker = 2, .date = m_day});
                QTest::qWait(600);
                editor.accept();
            });
            editor.exec();
        });
        QCOMPARE(loads, 2);
        QCOMPARE(w->journal().date(), QDate::currentDate());
        QTest::qWait(600);
        QCOMPARE(loads, 2);
    }

    // The main connection lost under a reload, or the listening one cut
    // while the server turns connections away: no message, and the list
    // catches up once the server is back.
    void lostConnectionsAreQuiet()
    {
        BoxWatcher boxes(true);
        auto w = openJournal();
        QTableView *grid = gridOf(w.get());
        cutSession(m_own->control("select pg_backend_pid() as pid").value(0, "pid").toInt());
        addEntry(*m_other, {.worker = 1, .date = m_day});
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 1, 1000);
        QCOMPARE(liveOf(w.get())->counts().failed, 0);

        allowConnections(false);
        cutSession(m_listener->backendPid());
        QTRY_VERIFY_WITH_TIMEOUT(!m_listener->isListening(), 2000);
        addEntry(*m_other, {.worker = 2, .date = m_day});
        QTest::qWait(800);
        QCOMPARE(grid->model()->rowCount(), 1);
        allowConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->isListening(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 2, 1000);
        QTest::qWait(100);
        QCOMPARE(boxes.seen.size(), 0);
    }

    // A reload that cannot be made (the program's connection lost, the
    // server turning new ones away) leaves the sheet as it was, without a
    // word; the next change brings it up to date.
    void failedReloadKeepsTheRows()
    {
        BoxWatcher boxes(true);
        addEntry(*m_other, {.worker = 2, .date = m_day});
        m_other->execute("t", "insert into accounts_dep.h_tabel(w_id, smena, month, year, d5) values (2, 1, 3, 2026, 8)");
        HoursTimesheetWindow hours(*m_own);
        hours.show();
        hours.yearBox()->setCurrentText("2026");
        hours.monthBox()->setCurrentIndex(2);
        hours.changeMonth();
        QAbstractItemModel *rows = hours.grid(1)->model();
        QCOMPARE(rows->rowCount(), 1);
        LiveRefresh *live = liveOf(&hours);

        allowConnections(false);
        cutSession(m_own->control("select pg_backend_pid() as pid").value(0, "pid").toInt());
        m_other->execute("t", "update accounts_dep.h_tabel set d6=4");
        QTRY_COMPARE_WITH_TIMEOUT(live->counts().failed, 1, 1000);
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->index(0, 6).data().toString(), QString());

        allowConnections(true);
        m_other->execute("t", "update accounts_dep.h_tabel set d6=5");
        QTRY_COMPARE_WITH_TIMEOUT(rows->index(0, 6).data().toString(), QString("5"), 1000);
        QCOMPARE(boxes.seen.size(), 0);
    }

    // The program itself: after the login the listening connection is
    // opened, and the journal shows another workstation's new entry.
    void programListensAfterLogin()
    {
        Startup startup({20240216, 79175});
        QVERIFY(startup.start({m_db->name(), qEnvironmentVariable("TABEL_TEST_HOST", "127.0.0.1")}));
        QVERIFY(!startup.listener());
        bool listening = false, shown = false;
        onNextModal<JournalWindow>([&](JournalWindow *journal) {
            QElapsedTimer clock;
            clock.start();
            while (!(listening = startup.listener() && startup.listener()->isListening()) && clock.elapsed() < 5000)
                QTest::qWait(10);
            addEntry(*m_other, {.worker = 1, .date = QDate::currentDate()});
            clock.start();
            while (!(shown = gridOf(journal)->model()->rowCount() == 1) && clock.elapsed() < 1000)
                QTest::qWait(10);
            journal->reject();
        });
        startup.login().wordField()->setText("5283");
        startup.login().login();
        QVERIFY(listening);
        QVERIFY(shown);
    }
};

QTEST_MAIN(LiveListsTest)
#include "test_livelists.moc"
