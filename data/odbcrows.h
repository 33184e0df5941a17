#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace tabel::odbc {

// A numeric or double precision value as the server wrote it. Ids of the
// plant's tables are numeric(18,0): read as a double, an id beyond 2^53
// would turn into its neighbour, and a statement built from it would touch
// another row. So a whole number that fits becomes a qlonglong; any other
// number (prices, amounts, factors) the double Qt's driver would have made
// of it, and NULL a null double.
QVariant exactNumber(QStringView text);
QVariant exactNumber(const QVariant &raw);

// What one statement of a text gave back.
struct Result
{
    QStringList columns;                // empty for a statement without rows
    QVector<QVector<QVariant>> rows;
    qlonglong affected = -1;            // rows written, where the driver says
};

// A text of one or several statements sent to the server at once.
struct Outcome
{
    bool ok = true;
    QString state;  // the SQLSTATE of a failure ("08S01": the link is gone)
    QString error;  // the driver's and the server's words
    QVector<Result> results;
};

// Sends the text over the ODBC connection in one go and reads every
// statement's result whole, in order. Nothing of the text stays on the
// server side: no prepared statement, no cursor.
//
// Rows are read straight from the driver, a block of rows per call into
// bound buffers, into the values Qt's driver would make of them: the same
// types, typed NULLs, numeric and double precision columns as exactNumber
// makes them. A value longer than its buffer is read again on its own; a
// value equal to the one in the row above is shared with it.
//
// Columns are described without asking the driver for what only the
// catalogue knows (whether a column may be NULL, its table): the driver
// would send a query of its own to the server for every table a result
// reads, the first time it meets it on a connection.
Outcome execute(void *connection, const QString &sql);

} // namespace tabel::odbc
