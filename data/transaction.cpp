#include "data/transaction.h"

#include "data/datamodule.h"

namespace tabel {

Transaction::Transaction(DataModule &dm) : m_dm(dm)
{
    m_dm.beginTransaction();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_dm.rollbackTransaction();
    } catch (...) {
        // A destructor must not throw; the connection reports its own
        // trouble at the next statement.
    }
}

QVector<RowSet> Transaction::commitWith(const QVector<Statement> &before, const QVector<Statement> &after)
{
    // On a failure the data module has rolled the transaction back, or,
    // inside another one, this object's end gives the whole up.
    QVector<RowSet> out = m_dm.commitWith(before, after);
    m_done = true;
    return out;
}

void Transaction::commit()
{
    m_done = true;
    m_dm.commitTransaction();
}

} // namespace tabel
