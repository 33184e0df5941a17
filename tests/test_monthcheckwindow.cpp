// The window "Сверка месяца" in an offscreen session: where the journal's
// menu has it and who reaches it; "Проверить" filling the list and the
// summary; each mend asked first and the month checked again after it,
// the entry editor and the norms opened over the window; what each role
// may mend; the print and the workbook.
#include "app/controlnames.h"
#include "app/errordisplay.h"
#include "app/loginwindow.h"
#include "app/startup.h"
#include "data/datamodule.h"
#include "fixtures.h"
#include "journal/hoursposting.h"
#include "journal/journalwindow.h"
#include "modal.h"
#include "reports/spreadsheet.h"
#include "testdb.h"
#include "timesheets/monthcheckwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

// Every date the tests use falls in March 2026, the month the window is opened for; the day is
// passed through unchecked.
QDate mar(int day)
{
    return {2026, 3, day};
}

// The row of the first finding of the kind; -1 when none.
int rowOf(const MonthCheckWindow &w, FindingKind kind)
{
    // Scans the findings in result order. The tests pass this index straight to selectRow, so they
    // rely on the list rows following the same order.
    const auto &findings = w.result().findings;
    for (int i = 0; i < findings.size(); ++i)
        if (findings[i].kind == kind)
            return i;
    return -1;
}

QString cell(const MonthCheckWindow &w, int row, int column)
{
    return w.list()->model()->index(row, column).data().toString();
}

} // namespace

// One database and one DataModule serve the whole run. They are made once in initTestCase, and
// init loads the shop fixture again before each test.
class MonthCheckWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Connection used by the fixtures and by windows built directly in a test. It is reset before
    // m_db in cleanupTestCase, so it goes before the database it points at.
    std::unique_ptr<DataModule> m_dm;
    // Handed to the data module in initTestCase and to the spreadsheet in printAndExcel.
    MessageBoxNotifier m_boxes;

    // Adds the entry, then saves the hours posting for that worker, shift and date, so the
    // timesheet cell is built from the journal. Returns the id from addEntry.
    int posted(const Entry &e)
    {
        const int id = addEntry(*m_dm, e);
        HoursPosting(*m_dm).save(pieceWorkKey(e.worker, e.shift, e.date));
        return id;
    }

    // Runs the steps on the window, shown modally for March 2026 as the
    // journal's menu shows it.
    void shown(MonthCheckWindow &w, const std::function<void()> &steps)
    {
        // The handler is registered before openFor because openFor blocks while the window is
        // modal. The steps run inside it, and the exit click closes the window so openFor can
        // return.
        onModal("MonthCheckWindow", [&](QWidget *) {
            steps();
            w.exitButton()->click();
        });
        // The 20th of March picks March 2026 in the month and year boxes.
        w.openFor(mar(20));
    }

    // Logs in with full access and runs the steps on the journal.
    void loggedIn(const QString &word, const std::function<void(Startup &, JournalWindow *)> &steps)
    {
        Startup startup({20240216, 79175});
        QVERIFY(startup.start({m_db->name(), qEnvironmentVariable("TABEL_TEST_HOST", "127.0.0.1")}));
        // A successful login shows the journal modally, so the handler must be in place first. The
        // steps run in it, and reject closes the journal so login returns.
        onNextModal<JournalWindow>([&](JournalWindow *journal) {
            steps(startup, journal);
            journal->reject();
        });
        startup.login().wordField()->setText(word);
        startup.login().login();
        // Cleared here and again in cleanup, so no quit request carries over into the next test.
        clearQuitRequest();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connect("window test");
        // The notifier is set once; each test's message boxes then go through m_boxes.
        m_dm->setNotifier(&m_boxes);
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }
    // Both workers found by id and by code; a stale cell, an entry left
    // unaccepted, one dated after the 20th, an operation without norms.
    void init()
    {
        // The C locale keeps the numbers in the compared texts the same on any machine.
        QLocale::setDefault(QLocale::c());
        loadShop(*m_dm);
        // Worker 1 gets code '1' and person 100 is renumbered to 2, so both workers resolve by id
        // and by code.
        m_dm->execute("fixture", "update cmn_contractor.person set s_code='1' where id=1");
        m_dm->execute("fixture", "update cmn_contractor.person set id=2 where id=100");
        // An accepted entry on the 2nd, which then has its cell in the timesheet posted.
        posted({.worker = 1, .date = mar(2), .price = 10, .ok = "ok"});
        // Overwrites d2 with 6 in every timesheet row after posting. The journal still says 8
        // hours, which leaves one stale cell.
        m_dm->execute("fixture", "update accounts_dep.h_tabel set d2=6");
        // Left with ok "no", so the check reports it as not accepted.
        posted({.worker = 2, .date = mar(9), .price = 10, .ok = "no"});
        // Dated the 25th, after the 20th that the tests set as today, so it counts as a future
        // date.
        posted({.worker = 2, .date = mar(25), .hours = 7, .price = 10, .ok = "ok"});
        // Operation 13 gets no rows in the norm table. With the three entries above, a full check
        // finds four findings.
        m_dm->execute("fixture", "insert into accounts_dep.oper(id, vid, naimen, i_id) values (13, 1, 1, 502)");
    }
    void cleanup() { clearQuitRequest(); }

    void theJournalsMenuEndsWithIt()
    {
        // Built without a login; only the menu's order and the item's object name are checked.
        JournalWindow journal(*m_dm);
        QAction *sheets = journal.menuAction(QLatin1String(names::menuTimesheet));
        QVERIFY(sheets && sheets->menu());
        const QList<QAction *> items = sheets->menu()->actions();
        QCOMPARE(items.last()->text(), QStringLiteral("Сверка месяца"));
        QCOMPARE(items.last()->objectName(), QStringLiteral("actMonthCheck"));
    }

    // Reached exactly by the roles that reach the other timesheets; it
    // opens on the journal's month.
    void whoOpensIt_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("full access") << "5283" << true;
        QTest::newRow("acceptance") << "pomek" << false;
        QTest::newRow("data entry") << "gildrew" << false;
        QTest::newRow("reporting") << "vantor" << false;
    }
    // Each role logs in and the three menu states are read. The window is opened only when the
    // timesheet menu is on.
    void whoOpensIt()
    {
        QFETCH(QString, word);
        QFETCH(bool, reaches);
        Watchdog watchdog;
        bool menuOn = false, itemOn = false, sheetsOn = false;
        QString caption, month, year;
        loggedIn(word, [&](Startup &, JournalWindow *journal) {
            QAction *menu = journal->menuAction(QLatin1String(names::menuTimesheet));
            menuOn = menu->isEnabled();
            itemOn = journal->menuAction("actMonthCheck")->isEnabled();
            sheetsOn = journal->menuAction("actShiftSheet")->isEnabled();
            if (!menuOn)
                return;
            // The journal is set to 5 November 2025, so the window must open on that month rather
            // than on today's.
            journal->setPickedDate(QDate(2025, 11, 5));
            onModal("MonthCheckWindow", [&](QWidget *w) {
                caption = w->windowTitle();
                month = w->findChild<QComboBox *>("ComboBox1")->currentText();
                year = w->findChild<QComboBox *>("ComboBox2")->currentText();
                // Escape closes the modal window, so trigger returns.
                QTest::keyClick(w, Qt::Key_Escape);
            });
            journal->menuAction("actMonthCheck")->trigger();
        });
        QVERIFY(!watchdog.fired);
        QCOMPARE(menuOn && itemOn, reaches);
        // Whenever the menu is on, the month check is enabled exactly when the shift sheet is.
        QCOMPARE(menuOn && itemOn, menuOn && sheetsOn);
        if (reaches) {
            QCOMPARE(caption, QStringLiteral("Сверка месяца"));
            QCOMPARE(month, QStringLiteral("Ноябрь"));
            QCOMPARE(year, QStringLiteral("2025"));
        }
    }

    void checkingFillsTheListAndTheSummary()
    {
        Watchdog watchdog;
        MonthCheckWindow w(*m_dm);
        // Fixing today at the 20th keeps the entry on the 25th in the future whatever the real
        // date is.
        w.setToday(mar(20));
        QString before, after, afterMonthChange;
        int rows = -1, rowsAfterMonthChange = -1;
        bool excelBefore = true, excelAfter = false;
        shown(w, [&] {
            before = w.summaryLabel()->text();
            excelBefore = w.excelButton()->isEnabled();
            w.checkButton()->click();
            // The summary is HTML; it is reduced to plain text before the counts are compared.
            after = QTextDocumentFragment::fromHtml(w.summaryLabel()->text()).toPlainText();
            rows = w.list()->model()->rowCount();
            excelAfter = w.excelButton()->isEnabled();
            // Choosing another month resets the list and the summary to the prompt.
            w.monthBox()->setCurrentIndex(3);
            afterMonthChange = w.summaryLabel()->text();
            rowsAfterMonthChange = w.list()->model()->rowCount();
        });
        QVERIFY(!watchdog.fired);
        QCOMPARE(before, QStringLiteral("Выберите месяц и нажмите «Проверить»."));
        QVERIFY(!excelBefore);
        QVERIFY(excelAfter);
        QCOMPARE(rows, 4);
        // Counts come in a fixed order: one stale cell and no missing timesheet row, then the
        // other kinds further on.
        QVERIFY2(after.startsWith(QStringLiteral("Март 2026: найдено 4. Табель ≠ журнал: 1; Нет строки "
                                                 "табеля: 0;")),
                 qPrintable(after));
        QVERIFY(after.contains(QStringLiteral("Не принято: 1;")));
        QVERIFY(after.contains(QStringLiteral("Дата в будущем: 1;")));
        QVERIFY(after.contains(QStringLiteral("Операция без норматива: 1;")));
        // Another month's list would be read as this one's.
        QCOMPARE(afterMonthChange, before);
        QCOMPARE(rowsAfterMonthChange, 0);
    }

    void theListShowsWhatTheFindingSays()
    {
        MonthCheckWindow w(*m_dm);
        w.setToday(mar(20));
        QStringList header, row;
        QString detail;
        shown(w, [&] {
            w.checkButton()->click();
            for (int c = 0; c < w.list()->model()->columnCount(); ++c)
                header << w.list()->model()->headerData(c, Qt::Horizontal).toString();
            // The SheetHours finding comes from the cell planted on the 2nd.
            const int r = rowOf(w, FindingKind::SheetHours);
            for (int c = 0; c < w.list()->model()->columnCount(); ++c)
                row << cell(w, r, c);
            w.list()->selectRow(r);
            // The detail label follows the selected row.
            detail = w.detailLabel()->text();
        });
        // 8 h is the journal's figure and 6 h is the d2 value written in init.
        QCOMPARE(detail, QStringLiteral("Табель ≠ журнал — Иванов Иван Иванович, 02.03.2026, смена 1. Журнал: "
                                        "8 ч. Табель, справочник: 6 ч. Что сделать: Перестроить табель."));
        QCOMPARE(header, (QStringList{"Вид", "Рабочий", "Дата", "Смена", "Операция", "Журнал",
                                      "Табель, справочник", "Сумма, р.", "Что сделать"}));
        // This kind leaves the Операция and Сумма columns empty.
        QCOMPARE(row, (QStringList{"Табель ≠ журнал", "Иванов Иван Иванович", "02.03.2026", "1", "",
                                   "8 ч", "6 ч", "", "Перестроить табель"}));
    }

    // Each mend asks first; "Нет" changes nothing, "Да" mends and the
    // month is checked again.
    void rebuildingAndAcceptingAskFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("question");
        QTest::newRow("rebuild") << "rebuildButton" << int(FindingKind::SheetHours)
                                 << "Перестроить табель за Март 2026?\nЧасы смен будут собраны заново из "
                                    "журнала, часы хоз. работ — из их записей.";
        QTest::newRow("accept all") << "acceptButton" << int(FindingKind::NotAccepted)
                                    << "Принять записи журнала за Март 2026, не принятые при проверке: 1?";
        QTest::newRow("the row's own mend: accept")
            << "mendButton" << int(FindingKind::NotAccepted) << "Принять записи за 09.03.2026, смена 1: 1?";
        QTest::newRow("the row's own mend: rebuild")
            << "mendButton" << int(FindingKind::SheetHours)
            << "Перестроить табель за Март 2026?\nЧасы смен будут собраны заново из журнала, часы хоз. "
               "работ — из их записей.";
    }
    void rebuildingAndAcceptingAskFirst()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QString, question);
        Watchdog watchdog;
        MonthCheckWindow w(*m_dm);
        w.setToday(mar(20));
        int declined = -1, mended = -1;
        std::shared_ptr<BoxAnswer> no, yes;
        shown(w, [&] {
            w.checkButton()->click();
            // The button is found by the object name given in the data row.
            auto *b = w.findChild<QPushButton *>(button);
            // The row is selected before each click, since the row's own mend acts on the selected
            // finding.
            w.list()->selectRow(rowOf(w, FindingKind(kind)));
            no = answerNextBox(QMessageBox::No);
            b->click();
            // After "Нет" the finding is still counted once.
            declined = w.result().count(FindingKind(kind));
            // Selected again before the second click, which must act on the same kind.
            w.list()->selectRow(rowOf(w, FindingKind(kind)));
            yes = answerNextBox(QMessageBox::Yes);
            b->click();
            // After "Да" the count drops to 0, read from the result of the fresh check.
            mended = w.result().count(FindingKind(kind));
        });
        QVERIFY(!watchdog.fired);
        QVERIFY(no->seen && yes->seen);
        QCOMPARE(no->title, QStringLiteral("Сверка месяца"));
        QCOMPARE(no->text, question);
        QCOMPARE(declined, 1);
        QCOMPARE(mended, 0);
        // The other findings are still there: the check ran again, it did
        // not just drop a row.
        QCOMPARE(w.result().findings.size(), 3);
    }

    // The row's mend opens the entry in the shift entry editor over the
    // window; moved to the 19th and saved, the month is checked again and
    // the entry no longer lies in the future.
    void anEntryOpensInItsEditor()
    {
        Watchdog watchdog;
        QString caption, worker, date;
        int futureBefore = -1, futureAfter = -1, findingsAfter = -1;
        loggedIn("5283", [&](Startup &startup, JournalWindow *journal) {
            // Today is set on the window owned by startup, which is the one the menu opens.
            startup.monthCheck().setToday(mar(20));
            journal->setPickedDate(mar(20));
            onModal("MonthCheckWindow", [&](QWidget *) {
                MonthCheckWindow &w = startup.monthCheck();
                w.checkButton()->click();
                futureBefore = w.result().count(FindingKind::FutureDate);
                w.list()->selectRow(rowOf(w, FindingKind::FutureDate));
                // The editor is shown modally from the mend, so its handler is registered before
                // the click.
                onModal(QLatin1String(names::entryWindow), [&](QWidget *editor) {
                    caption = editor->windowTitle();
                    worker = editor->findChild<QLineEdit *>(names::entryWorker)->text();
                    auto *day = editor->findChild<QDateEdit *>(names::entryDate);
                    date = day->date().toString("dd.MM.yyyy");
                    // The 19th lies before today, so after the save the entry is no longer in the
                    // future.
                    day->setDate(mar(19));
                    editor->findChild<QPushButton *>(names::entrySave)->click();
                });
                w.mendButton()->click();
                futureAfter = w.result().count(FindingKind::FutureDate);
                findingsAfter = w.result().findings.size();
                w.exitButton()->click();
            });
            journal->menuAction("actMonthCheck")->trigger();
        });
        QVERIFY(!watchdog.fired);
        QCOMPARE(caption, QStringLiteral("Изменение данных о позиции (11)"));
        QCOMPARE(worker, QStringLiteral("Петров П.П."));
        QCOMPARE(date, QStringLiteral("25.03.2026"));
        QCOMPARE(futureBefore, 1);
        QCOMPARE(futureAfter, 0);
        // The move posted both days: no stale cell is left behind.
        QCOMPARE(findingsAfter, 3);
        // Only one mismatch remains in 2026, so the cells for both the 25th and the 19th were
        // posted after the move.
        QCOMPARE(sheetVersusJournal(*m_dm).filter("2026").size(), 1); // the planted 2nd of March
    }

    // An entry the journal does not list cannot be opened: the user is
    // told so, nothing else opens.
    void anEntryTheJournalDoesNotListIsRefused()
    {
        Watchdog watchdog;
        // Worker 4 exists only in accounts_dep.person. At 12.5 the entry is reported as off the
        // norm price, but the journal does not list it.
        m_dm->execute("fixture", "insert into accounts_dep.person(id, fio) values (4, 'Орлов О.О.')");
        posted({.worker = 4, .date = mar(13), .price = 12.5, .ok = "ok"});
        // Collects every message box shown during the login and the window's steps.
        BoxWatcher boxes;
        loggedIn("5283", [&](Startup &startup, JournalWindow *journal) {
            startup.monthCheck().setToday(mar(20));
            journal->setPickedDate(mar(20));
            onModal("MonthCheckWindow", [&](QWidget *) {
                MonthCheckWindow &w = startup.monthCheck();
                w.checkButton()->click();
                w.list()->selectRow(rowOf(w, FindingKind::PriceOffNorm));
                w.mendButton()->click();
                w.exitButton()->click();
            });
            journal->menuAction("actMonthCheck")->trigger();
        });
        QVERIFY(!watchdog.fired);
        // Exactly one box appears, and no editor handler is registered, so opening anything else
        // would leave a modal window unclosed.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Сверка месяца"));
        QVERIFY2(boxes.seen[0].text.contains(QStringLiteral("не показывается в журнале за 13.03.2026")),
                 qPrintable(boxes.seen[0].text));
    }

    void anOperationWithoutNormsOpensItsNorms()
    {
        Watchdog watchdog;
        QString opened;
        int before = -1, after = -1;
        loggedIn("5283", [&](Startup &startup, JournalWindow *journal) {
            // No today is set here; only the finding for the operation without norms is used.
            journal->setPickedDate(mar(20));
            onModal("MonthCheckWindow", [&](QWidget *) {
                MonthCheckWindow &w = startup.monthCheck();
                w.checkButton()->click();
                before = w.result().count(FindingKind::OperationWithoutNorm);
                w.list()->selectRow(rowOf(w, FindingKind::OperationWithoutNorm));
                // The norms window is matched by its object name and opens modally from the mend.
                onModal("TForm22", [&](QWidget *norms) {
                    opened = norms->windowTitle();
                    // The first norm, as the clerk would enter it.
                    m_dm->execute("fixture", "insert into accounts_dep.norm(o_id, norma, prize, price) "
                                             "values (13, 10, 0, 2)");
                    // Once the norms window is closed, the month is checked again and the new norm
                    // clears the finding.
                    QTest::keyClick(norms, Qt::Key_Escape);
                });
                w.mendButton()->click();
                after = w.result().count(FindingKind::OperationWithoutNorm);
                w.exitButton()->click();
            });
            journal->menuAction("actMonthCheck")->trigger();
        });
        QVERIFY(!watchdog.fired);
        QCOMPARE(opened, QStringLiteral("Норматив"));
        QCOMPARE(before, 1);
        QCOMPARE(after, 0);
    }

    // What each role may mend from the list.
    void mendsFollowTheRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("open");
        QTest::newRow("full access") << int(Role::FullAccess) << true << true;
        QTest::newRow("acceptance") << int(Role::Acceptance) << true << false;
        QTest::newRow("data entry") << int(Role::DataEntry) << false << false;
    }
    void mendsFollowTheRole()
    {
        QFETCH(int, role);
        QFETCH(bool, accept);
        QFETCH(bool, open);
        MonthCheckWindow w(*m_dm);
        w.setToday(mar(20));
        // The opener returns true without showing an editor, so only the buttons' enabled states
        // are tested.
        w.setEntryOpener([](int, const QDate &, int) { return true; });
        // The role is applied before the window is shown.
        w.applyRole(Role(role));
        bool acceptOn = false, rowAcceptOn = false, openOn = false, rebuildOn = false;
        shown(w, [&] {
            w.checkButton()->click();
            acceptOn = w.acceptButton()->isEnabled();
            w.list()->selectRow(rowOf(w, FindingKind::NotAccepted));
            rowAcceptOn = w.mendButton()->isEnabled();
            w.list()->selectRow(rowOf(w, FindingKind::FutureDate));
            openOn = w.mendButton()->isEnabled();
            // Rebuilding stays enabled for every role in the table.
            rebuildOn = w.rebuildButton()->isEnabled();
        });
        QCOMPARE(acceptOn, accept);
        QCOMPARE(rowAcceptOn, accept);
        QCOMPARE(openOn, open);
        QVERIFY(rebuildOn);
    }

    void printAndExcel()
    {
        Watchdog watchdog;
        QTemporaryDir dir;
        Spreadsheet sheet(&m_boxes);
        // The workbook is written into a temporary folder, and the opener opens nothing.
        sheet.setFolder(dir.path());
        sheet.setOpener([](const QString &) { return true; });
        MonthCheckWindow w(*m_dm);
        w.setToday(mar(20));
        w.setSpreadsheet(&sheet);
        int pages = 0;
        QString firstText;
        // The printer callback receives the document instead of printing it; front() assumes at
        // least one page with one box.
        w.setPrinter([&](const report::Document &d) {
            pages = int(d.pages.size());
            firstText = d.pages.front().boxes.front().text;
        });
        shown(w, [&] {
            w.checkButton()->click();
            w.printButton()->click();
            w.excelButton()->click();
        });
        QVERIFY(!watchdog.fired);
        QCOMPARE(pages, 1);
        // The first box of the first page is the heading with the month.
        QCOMPARE(firstText, QStringLiteral("Сверка месяца: Март 2026 г."));
        // The single Excel click saves exactly one file.
        QCOMPARE(sheet.savedFiles().size(), 1);
    }
};

// QTEST_MAIN runs the slots; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(MonthCheckWindowTest)
#include "test_monthcheckwindow.moc"
