#include "journal/journal.h"

#include "app/roles.h"
#include "data/datamodule.h"
#include "data/inputcheck.h"
#include "data/sqltext.h"
#include "data/sharedqueries.h"
#include "data/transaction.h"
#include "journal/hoursposting.h"

#include <array>

namespace tabel {

Journal::Journal(DataModule &dm, QObject *parent) : QObject(parent), m_dm(dm)
{
}

void Journal::setShift(int shift)
{
    if (shift < 1 || shift > 4)
        shift = 1;
    if (shift == m_shift)
        return;
    m_shift = shift;
    Q_EMIT shiftChanged(shift);
}

ResultSet &Journal::current() const
{
    return m_dm.smena(m_shift);
}

void Journal::load(const QDate &date)
{
    std::array<Params, 4> params;
    for (int s = 1; s <= 4; ++s) {
        params[s - 1] = m_dm.smena(s).params();
        params[s - 1][QStringLiteral("data")] = date;
    }
    readShifts(params);
    m_date = date;
    Q_EMIT loaded();
}

void Journal::refresh()
{
    std::array<Params, 4> params;
    for (int s = 1; s <= 4; ++s)
        params[s - 1] = m_dm.smena(s).params();
    readShifts(params);
    Q_EMIT loaded();
}

void Journal::readShifts(const std::array<Params, 4> &params)
{
    // The four statements in one round trip, each as it stands; all four
    // are read before any of them takes the new rows, so a failure leaves
    // the journal wholly as it was.
    QVector<Statement> statements;
    for (int s = 1; s <= 4; ++s)
        statements << m_dm.smena(s).statement(params[s - 1]);
    QVector<RowSet> rows = m_dm.batch(statements);
    for (int s = 1; s <= 4; ++s)
        m_dm.smena(s).adopt(params[s - 1], std::move(rows[s - 1]));
}

void Journal::setHiddenMark(const QString &mark)
{
    for (int s = 1; s <= 4; ++s)
        m_dm.smena(s).setParam(QStringLiteral("ok"), mark);
}

bool Journal::deleteCurrent()
{
    ResultSet &q = current();
    if (q.currentRow() < 0)
        return false;
    const int id = q.value(QStringLiteral("id")).toInt();
    QVector<RowSet> reloaded;
    {
        Transaction tx(m_dm);
        // The worker, shift and day the entry is on as it is deleted, not
        // as the list read them: another workstation may have moved it
        // since, and the hours to take off are those of the day it leaves.
        // Nothing to post when it is gone already; its deleter posted.
        const RowSet gone = m_dm.select(
            QStringLiteral("DelSmena"),
            QStringLiteral("delete from accounts_dep.smena where id=%1 returning w_id, smena, data")
                .arg(sql::integer(id)));
        QVector<Statement> writes;
        if (!gone.isEmpty()) {
            const QDate day = gone.value(0, QStringLiteral("data")).toDate();
            if (input::isStorableDate(day)) {
                const SheetKey key = pieceWorkKey(gone.value(0, QStringLiteral("w_id")).toInt(),
                                                  gone.value(0, QStringLiteral("smena")).toInt(), day);
                const QVector<RowSet> read = m_dm.batch(QVector<Statement>{HoursPosting::lockStatement(key)}
                                                        + HoursPosting::reads(key, HoursPosting::Side::Remove));
                writes << HoursPosting::write(key, HoursPosting::Side::Remove, read.mid(1));
            }
        }
        // The day's cell and the commit in one trip, the list read again
        // after it.
        reloaded = tx.commitWith(writes, {q.statement(q.params())});
    }
    q.adopt(q.params(), reloaded.value(reloaded.size() - 1));
    return true;
}

bool Journal::toggleAcceptance()
{
    if (m_loginWord == QLatin1String(dataEntryWord))
        return false;
    ResultSet &q = current();
    if (q.isEmpty() || q.currentRow() < 0)
        return false;
    const int row = q.currentRow();
    const QString mark = isAccepted(q.value(QStringLiteral("ok")).toString()) ? QStringLiteral("no")
                                                                              : QStringLiteral("ok");
    m_dm.execute(QStringLiteral("Smena_ok"), shared::acceptanceToggleSql(),
                 {{QStringLiteral("ok"), mark}, {QStringLiteral("id"), q.value(QStringLiteral("id")).toInt()}});
    q.reopen();
    q.setCurrentRow(row);
    return true;
}

bool Journal::isAccepted(const QString &mark)
{
    return mark == QLatin1String("ok") || mark == QStringLiteral("да");
}

bool Journal::isWeekend(const QDate &date)
{
    return date.dayOfWeek() >= 6;
}

} // namespace tabel
