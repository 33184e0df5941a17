// The change history's windows in an offscreen session, the program
// started and logged in as a clerk would: a journal entry's history from
// its context menu and from Ctrl+H, for every role (also one whose grid is
// switched off); the period's changes with their filters, a deleted
// entry's history from there, and the export; and on a database without
// the history, no history command at all.
#include "app/connection.h"
#include "app/controlnames.h"
#include "app/loginwindow.h"
#include "app/startup.h"
#include "data/datamodule.h"
#include "fixtures.h"
#include "history/changehistorywindow.h"
#include "history/entryhistorywindow.h"
#include "history/historymodel.h"
#include "history/identity.h"
#include "journal/journalwindow.h"
#include "modal.h"
#include "reports/spreadsheet.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

QString host()
{
    return qEnvironmentVariable("TABEL_TEST_HOST", QStringLiteral("127.0.0.1"));
}

// What a history window showed: its heading and its lines' changes.
struct Shown
{
    bool opened = false;
    QString heading;
    QStringList changes;
    QStringList records;
    QString count;
};

Shown read(history::EntryHistoryWindow *w)
{
    Shown s;
    s.opened = true;
    s.heading = w->heading();
    for (int r = 0; r < w->model()->rowCount(); ++r)
        s.changes << w->model()->lineAt(r).change;
    return s;
}

// The history window that opens next, read and closed.
std::shared_ptr<Shown> readNextEntryHistory()
{
    auto shown = std::make_shared<Shown>();
    onNextModal<history::EntryHistoryWindow>([shown](history::EntryHistoryWindow *w) {
        *shown = read(w);
        w->reject();
    });
    return shown;
}

} // namespace

class HistoryWindowsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_dm;
    QTemporaryDir m_dir;
    const QDate m_today = QDate::currentDate();
    int m_first = 0, m_second = 0, m_deleted = 0;

    // Logs in with the word; the steps run on the journal, which closes
    // after them.
    void session(const QString &database, const QString &word,
                 const std::function<void(Startup &, JournalWindow *)> &steps)
    {
        Watchdog watchdog;
        Startup startup({20240216, 79175});
        QVERIFY(startup.start({database, host()}));
        startup.spreadsheet().setFolder(m_dir.path());
        startup.spreadsheet().setOpener([](const QString &) { return true; });
        bool ran = false;
        onNextModal<JournalWindow>([&](JournalWindow *journal) {
            ran = true;
            steps(startup, journal);
            journal->reject();
        });
        startup.login().wordField()->setText(word);
        startup.login().login();
        clearQuitRequest();
        QVERIFY(ran);
        QVERIFY(!watchdog.fired);
    }

    // Opens the history of the row through the journal's context menu, as
    // a right click on it does.
    Shown contextMenuOn(JournalWindow *journal, int row)
    {
        auto *grid = journal->findChild<QTableView *>(names::journalGrid);
        const QPoint global = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(row, 0)).center());
        auto shown = readNextEntryHistory();
        auto offered = std::make_shared<bool>(false);
        QTimer::singleShot(20, [offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            *offered = menu->actions().size() == 1 && menu->actions().first()->text() == "История записи";
            menu->actions().first()->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, grid->viewport()->mapFromGlobal(global), global);
        QApplication::sendEvent(grid->viewport(), &event);
        if (!*offered)
            return {};
        return *shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QLocale::setDefault(QLocale::c());
        m_db = std::make_unique<TestDatabase>();
        // Another workstation made the entries: its master wrote three,
        // changed one and deleted another.
        m_dm = std::make_unique<DataModule>("master");
        history::setSessionIdentity(*m_dm, {"MASTER-1", "kuznetsova", "20240216.79175"});
        m_dm->open(m_db->connectionString());
        history::startRole(*m_dm, Role::DataEntry);
        loadShop(*m_dm);
        m_first = addEntry(*m_dm, {.worker = 1, .date = m_today, .quantity = 12});
        m_dm->execute("fixture", QString("update accounts_dep.smena set kol_vo = 20 where id = %1").arg(m_first));
        m_second = addEntry(*m_dm, {.worker = 2, .date = m_today, .quantity = 30});
        m_deleted = addEntry(*m_dm, {.worker = 2, .oper = 12, .product = 502, .date = m_today, .color = 9003});
        m_dm->execute("fixture", QString("delete from accounts_dep.smena where id = %1").arg(m_deleted));
        // Only those five changes: the shop's own rows were no clerk's.
        m_dm->execute("fixture", QString("delete from accounts_dep.history where not coalesce(table_name = "
                                         "'smena' and row_id in (%1, %2, %3), false)").arg(m_first).arg(m_second).arg(m_deleted));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Every role finds an entry's history, also one whose journal grid is
    // switched off; the entry is the one under the pointer.
    void entryHistoryFromTheJournal_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("full access") << "5283";
        QTest::newRow("reporting, grid switched off") << "vantor";
        QTest::newRow("data entry") << "gildrew";
        QTest::newRow("acceptance") << "pomek";
    }
    void entryHistoryFromTheJournal()
    {
        QFETCH(QString, word);
        session(m_db->name(), word, [&](Startup &startup, JournalWindow *journal) {
            QVERIFY(startup.historyKept());
            QVERIFY(journal->menuAction("actChangeHistory")->isVisible());
            auto *grid = journal->findChild<QTableView *>(names::journalGrid);
            QCOMPARE(grid->model()->rowCount(), 2);
            // The second row, while the first is the current one.
            const Shown second = contextMenuOn(journal, 1);
            QVERIFY(second.opened);
            QCOMPARE(second.heading, QString("Сменный журнал: Петров Пётр Петрович, %1, смена 1, КР-100; "
                                             "Резка; Готовая продукция")
                                         .arg(m_today.toString("dd.MM.yyyy")));
            QCOMPARE(second.changes.size(), 1);
            QVERIFY(second.changes.first().startsWith("Запись добавлена (Кол-во: 30;"));
            // Ctrl+H with the pointer off the grid: the current entry.
            QCOMPARE(journal->entryAt(journal->mapToGlobal(QPoint(2, 2))), m_first);
            QCursor::setPos(journal->mapToGlobal(QPoint(2, 2)));
            QApplication::setActiveWindow(journal);
            auto first = readNextEntryHistory();
            QTest::keyClick(journal, Qt::Key_H, Qt::ControlModifier);
            QTRY_VERIFY(first->opened);
            QCOMPARE(first->changes.size(), 2);
            QCOMPARE(first->changes.first(), QString("Кол-во: 12 → 20"));
        });
    }

    // The period's changes: filtered by worker, a deleted entry's history
    // opened from its line, the list exported.
    void periodChanges()
    {
        session(m_db->name(), "pomek", [&](Startup &, JournalWindow *journal) {
            Shown list, deleted;
            QString exported;
            onNextModal<history::ChangeHistoryWindow>([&](history::ChangeHistoryWindow *w) {
                list.opened = true;
                list.count = w->countText();
                auto *worker = w->findChild<QComboBox *>("workerFilter");
                worker->setCurrentIndex(worker->findText("Петров Пётр Петрович"));
                for (int r = 0; r < w->model()->rowCount(); ++r) {
                    list.changes << w->model()->lineAt(r).change.section(' ', 0, 1);
                    list.records << w->model()->lineAt(r).record;
                }
                // The newest line is the delete; its record's history.
                auto *grid = w->findChild<QTableView *>("historyGrid");
                grid->selectRow(0);
                auto shown = readNextEntryHistory();
                w->findChild<QPushButton *>("recordHistoryButton")->click();
                deleted = *shown;
                w->findChild<QPushButton *>("excelButton")->click();
                w->reject();
            });
            journal->menuAction("actChangeHistory")->trigger();
            QVERIFY(list.opened);
            QCOMPARE(list.count, QString("Изменений: 5"));
            QCOMPARE(list.changes, (QStringList{"Запись удалена", "Запись добавлена", "Запись добавлена"}));
            QCOMPARE(list.records[0], QString("Петров Пётр Петрович, %1, смена 1, КН-230; Покраска "
                                              "порошковой краской; Заготовки, цвет 9003")
                                          .arg(m_today.toString("dd.MM.yyyy")));
            QVERIFY(deleted.opened);
            QVERIFY2(deleted.heading.endsWith("(запись удалена)"), qPrintable(deleted.heading));
            QCOMPARE(deleted.changes.size(), 2);
        });
        // The workbook holds the titles and the three lines listed.
        const QStringList files = QDir(m_dir.path()).entryList({"*.xlsx"});
        QCOMPARE(files.size(), 1);
        QProcess csv;
        csv.start("xlsx2csv", {"-d", "tab", QDir(m_dir.path()).filePath(files.first())});
        QVERIFY(csv.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(csv.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("Дата и время\tРабочее место\tПользователь\tРоль\tТаблица\tЗапись\tИзменения"));
        QVERIFY2(lines[1].contains("\tkuznetsova\tВвод данных\tСменный журнал\tПетров Пётр Петрович"),
                 qPrintable(lines[1]));
    }

    // On a database without the history the program works as before and
    // offers no history command.
    void noHistoryNoCommands()
    {
        TestDatabase bare(m_db->name() + "_bare");
        {
            auto admin = bare.connect("bare-admin");
            admin->execute("fixture", "drop function accounts_dep.history_record() cascade");
            admin->execute("fixture", "drop table accounts_dep.history");
            loadShop(*admin);
            addEntry(*admin, {.worker = 1, .date = m_today});
        }
        session(bare.name(), "5283", [&](Startup &startup, JournalWindow *journal) {
            QVERIFY(!startup.historyKept());
            QVERIFY(!journal->menuAction("actChangeHistory")->isVisible());
            QVERIFY(!journal->findChild<QAction *>("actEntryHistory")->isEnabled());
            QApplication::setActiveWindow(journal);
            auto shown = readNextEntryHistory();
            QTest::keyClick(journal, Qt::Key_H, Qt::ControlModifier);
            auto *grid = journal->findChild<QTableView *>(names::journalGrid);
            QCOMPARE(grid->model()->rowCount(), 1);
            QContextMenuEvent event(QContextMenuEvent::Mouse, grid->visualRect(grid->model()->index(0, 0)).center(),
                                    grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(0, 0)).center()));
            QApplication::sendEvent(grid->viewport(), &event);
            QTest::qWait(200);
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY(!shown->opened);
        });
    }
};

QTEST_MAIN(HistoryWindowsTest)
#include "test_historywindows.moc"
