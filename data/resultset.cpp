/*
 * Holds a named query's rows twice: m_all as read through the data module, and m_data, the rows
 * the current filter keeps, which row counts and values read. open, reopen and adopt replace m_all
 * and call applyFilter, which rebuilds m_data, moves to the first row or -1 and emits reset and
 * currentRowChanged; fetched follows only after a read.
 */
#include "data/resultset.h"

#include "data/datamodule.h"

#include <limits>

namespace tabel {

int RowSet::columnIndex(const QString &name) const
{
    // The first column matching without regard to case wins; -1 when none does.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RowSet::value(int row, const QString &column) const
{
    const int c = columnIndex(column);
    if (row < 0 || row >= rows.size() || c < 0)
        return {};
    return rows[row][c];
}

std::optional<qlonglong> wholeNumber(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // A value above the qlonglong maximum, such as 2^63, gives nothing rather than wrapping to
        // a negative id.
        if (value.toULongLong() > quint64(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return value.toLongLong();
    // Doubles and strings give nothing even when they hold a whole value.
    default:
        return std::nullopt;
    }
}

ResultSet::ResultSet(DataModule &dm, const QString &name, const QString &sql, QObject *parent)
    : QObject(parent), m_dm(dm), m_sql(sql)
{
    setObjectName(name);
}

void ResultSet::setParam(const QString &name, const QVariant &value)
{
    m_params[name] = value;
}

QVariant ResultSet::param(const QString &name) const
{
    auto it = m_params.find(name);
    return it == m_params.end() ? QVariant() : it->second;
}

void ResultSet::open()
{
    if (m_open)
        return;
    m_all = read(m_params);
    m_open = true;
    applyFilter();
    Q_EMIT fetched();
}

void ResultSet::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_all = {};
    m_data = {};
    m_current = -1;
    Q_EMIT reset();
}

void ResultSet::reopen()
{
    // Fetch first: when the statement fails, the rows shown so far stay.
    m_all = read(m_params);
    m_open = true;
    applyFilter();
    Q_EMIT fetched();
}

void ResultSet::reopenKeepingRow()
{
    const int row = m_current;
    reopen();
    // Row 0 is where applyFilter already left the query, and setCurrentRow clamps: row 7 with five
    // new rows lands on row 4.
    if (row > 0)
        setCurrentRow(row);
}

RowSet ResultSet::fetch(const Params &params) const
{
    return read(params);
}

Statement ResultSet::statement(const Params &params) const
{
    // A named query is read again and again with other values.
    return {name(), m_sql, params, true};
}

RowSet ResultSet::read(const Params &params) const
{
    QVector<RowSet> rows = m_dm.batch({statement(params)});
    // An empty answer from batch gives a RowSet with no columns and no rows.
    return rows.isEmpty() ? RowSet() : std::move(rows.front());
}

void ResultSet::adopt(const Params &params, RowSet rows)
{
    m_params = params;
    m_all = std::move(rows);
    m_open = true;
    applyFilter();
    Q_EMIT fetched();
}

void ResultSet::setCurrentRow(int row)
{
    if (m_data.isEmpty())
        row = -1;
    else
        row = qBound(0, row, m_data.size() - 1);
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

QVariant ResultSet::value(const QString &column) const
{
    // With no current row (-1), RowSet::value returns a null QVariant.
    return m_data.value(m_current, column);
}

QVariant ResultSet::value(int row, const QString &column) const
{
    return m_data.value(row, column);
}

QVariant ResultSet::value(int row, int column) const
{
    if (row < 0 || row >= m_data.size() || column < 0 || column >= m_data.columns.size())
        return {};
    return m_data.rows[row][column];
}

void ResultSet::setFilter(RowPredicate filter)
{
    m_filter = std::move(filter);
    applyFilter();
}

void ResultSet::clearFilter()
{
    if (!m_filter)
        return;
    m_filter = nullptr;
    applyFilter();
}

void ResultSet::applyFilter()
{
    // A closed query keeps its filter; the next opening applies it.
    if (!m_open)
        return;
    if (!m_filter) {
        m_data = m_all;
    } else {
        m_data.columns = m_all.columns;
        m_data.rows.clear();
        for (int r = 0; r < m_all.size(); ++r)
            if (m_filter(m_all, r))
                m_data.rows.push_back(m_all.rows[r]);
    }
    // Every rebuild starts at the first row and emits both signals, even when the row stays the
    // same.
    m_current = m_data.isEmpty() ? -1 : 0;
    Q_EMIT reset();
    Q_EMIT currentRowChanged(m_current);
}

} // namespace tabel
