#pragma once

#include "data/datamodule.h"

namespace tabel {

// All-or-nothing for operations that send several statements. It rolls
// back unless committed, which matters here: the driver keeps a
// transaction alive after a failed statement, so a commit would keep the
// half that succeeded. Nested transactions join the outermost one.
class Transaction
{
public:
    explicit Transaction(DataModule &dm);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Commits in the same round trip as the last of the work: `before`
    // inside the transaction, `after` once it is committed; their rows.
    QVector<RowSet> commitWith(const QVector<Statement> &before, const QVector<Statement> &after = {});

private:
    DataModule &m_dm;
    bool m_done = false;
};

} // namespace tabel
