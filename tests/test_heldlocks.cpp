// Locks held elsewhere: another workstation's month rebuild, another
// system's transaction on the journal or on the plant's register. The
// program's action waits the session's lock bound, then gives up with the
// "busy elsewhere" message; nothing of it is written, and the same action
// works once the lock is gone.
#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/sessionsetup.h"
#include "fixtures.h"
#include "journal/hoursposting.h"
#include "journal/journal.h"
#include "journal/shiftentry.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

const QDate kDay(2026, 3, 5);

} // namespace

class HeldLocksTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModule> m_dm;    // the program
    std::unique_ptr<DataModule> m_other; // the other workstation or system

    QString written()
    {
        return rowsText(*m_other, QStringLiteral("select 'entry', id, w_id, data, time from accounts_dep.smena union all "
                                                 "select 'sheet', w_id, smena, null, d5 from accounts_dep.h_tabel "
                                                 "order by 1, 2"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connect(QStringLiteral("program"));
        m_other = m_db->connect(QStringLiteral("other"));
    }
    void init()
    {
        clearAll(*m_dm);
        loadShop(*m_dm);
        const int id = addEntry(*m_dm, {.worker = 1, .date = kDay, .shift = 1, .hours = 8});
        HoursPosting(*m_dm).save(pieceWorkKey(1, 1, kDay));
        m_entry = id;
    }
    void cleanupTestCase()
    {
        m_other.reset();
        m_dm.reset();
        m_db.reset();
    }

    void actionWaitsItsBoundThenGivesUp_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("action");
        // A rebuild or a posting of the same worker, shift and month holds
        // the day's lock until it commits.
        QTest::newRow("the day's lock, a new entry saved") << "posting lock" << "save";
        // Another system's update of the entry holds its row.
        QTest::newRow("the entry's row, the entry deleted") << "entry row" << "delete";
        // Another system rebuilding the plant's register locks it whole;
        // even reading waits.
        QTest::newRow("the register locked whole, the journal read") << "register" << "load";
    }
    void actionWaitsItsBoundThenGivesUp()
    {
        QFETCH(QString, held);
        QFETCH(QString, action);
        Journal journal(*m_dm);
        journal.setHiddenMark(QStringLiteral("ta"));
        journal.load(kDay);
        QCOMPARE(journal.current().rowCount(), 1);
        ShiftEntry entry(journal);
        EntryFields f = entry.beginNew(kDay);
        entry.takeWorker(shopWorker(1));
        entry.takeOperation(shopOperation(11));
        f.worker = shopWorker(1).name;
        f.operation = shopOperation(11).text;
        f.quantity = QStringLiteral("5");
        f.hours = QStringLiteral("2");
        f.colour = QStringLiteral("7"); // not a duplicate of the entry there

        m_other->beginTransaction();
        if (held == QLatin1String("posting lock"))
            HoursPosting(*m_other).lock(pieceWorkKey(1, 1, kDay));
        else if (held == QLatin1String("entry row"))
            m_other->execute(QStringLiteral("t"), QStringLiteral("update accounts_dep.smena set prize=prize where id=%1")
                                                      .arg(m_entry));
        else
            m_other->execute(QStringLiteral("t"),
                             QStringLiteral("lock table cmn_contractor.person in access exclusive mode"));
        const QString before = written();

        auto act = [&] {
            if (action == QLatin1String("save"))
                QVERIFY(entry.save(f, kDay));
            else if (action == QLatin1String("delete"))
                QVERIFY(journal.deleteCurrent());
            else
                journal.load(kDay.addDays(1));
        };
        QElapsedTimer clock;
        clock.start();
        std::optional<DbError> error;
        try {
            act();
        } catch (const DbError &e) {
            error = e;
        }
        const qint64 waited = clock.elapsed();
        qInfo("%s: gave up after %lld ms", qPrintable(held), waited);
        QVERIFY(error);
        QCOMPARE(error->text(), QString::fromUtf8(busyElsewhereMessage));
        QVERIFY(!error->connectionLost());
        QVERIFY2(waited >= sessionsetup::lockWaitSeconds * 1000 - 200, qPrintable(QString::number(waited)));
        QVERIFY2(waited < sessionsetup::lockWaitSeconds * 1000 + 3000, qPrintable(QString::number(waited)));
        QVERIFY(!m_dm->inTransaction());
        // The journal shows what it showed.
        QCOMPARE(journal.date(), kDay);
        QCOMPARE(journal.current().rowCount(), 1);

        m_other->rollbackTransaction();
        QCOMPARE(written(), before);

        // The lock gone, the same action works.
        act();
        QCOMPARE(sheetVersusJournal(*m_dm), QStringList());
        QVERIFY(written() != before || action == QLatin1String("load"));
    }

private:
    int m_entry = 0;
};

QTEST_GUILESS_MAIN(HeldLocksTest)
#include "test_heldlocks.moc"
