#pragma once

namespace tabel {

class DataModule;

// Rebuilds the auxiliary-work rows (kinds 7777 and 7778) of one month of
// the hours sheet from the auxiliary works: afterwards every worker, kind
// and night flag with works in the month has exactly one row whose day
// cells are the day totals, and no other auxiliary row of the month is
// left. Piece-work rows are not touched.
//
// Like the month rebuild of the piece-work rows, it is a handful of
// set-based statements in one transaction, and it takes the posting's lock
// of every key it rewrites, in the posting's order.
class AuxiliaryRebuild
{
public:
    explicit AuxiliaryRebuild(DataModule &dm) : m_dm(dm) {}

    void run(int month, int year);

private:
    DataModule &m_dm;
};

} // namespace tabel
