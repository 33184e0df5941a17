#include "data/odbcrows.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tabel::odbc {

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

// Rows fetched at a time: as many as fit this many bytes of buffers, but
// no more than a statement has.
constexpr SQLLEN blockBytes = 256 * 1024;
constexpr SQLULEN mostRowsPerBlock = 256;
// Characters a text or number cell is read with in a block; a longer value
// is read again on its own.
constexpr SQLULEN textChars = 255;
constexpr SQLULEN numberChars = 63;

QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QStringList texts;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6];
        SQLINTEGER native = 0;
        std::array<SQLWCHAR, 1024> message{};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(),
                                           SQLSMALLINT(message.size()), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        texts << QString::fromUtf16(reinterpret_cast<const char16_t *>(message.data()),
                                    qMin<qsizetype>(length, qsizetype(message.size()) - 1));
    }
    return texts.join(QLatin1Char(' '));
}

enum class Kind { Int, UInt, LongLong, ULongLong, Number, Text, Bytes, Date, Time, DateTime };

bool kindOf(QMetaType type, Kind &kind)
{
    switch (type.id()) {
    // Small integers come as int, as from the driver.
    case QMetaType::Int:
    case QMetaType::Short:
        kind = Kind::Int;
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
        kind = Kind::UInt;
        return true;
    case QMetaType::LongLong:
        kind = Kind::LongLong;
        return true;
    case QMetaType::ULongLong:
        kind = Kind::ULongLong;
        return true;
    // The driver hands numbers of this type over as the server's text when
    // asked for high precision, which is how the data module asks.
    case QMetaType::Double:
        kind = Kind::Number;
        return true;
    // real: the text the driver gives, as before.
    case QMetaType::Float:
    case QMetaType::QString:
        kind = Kind::Text;
        return true;
    case QMetaType::QByteArray:
        kind = Kind::Bytes;
        return true;
    case QMetaType::QDate:
        kind = Kind::Date;
        return true;
    case QMetaType::QTime:
        kind = Kind::Time;
        return true;
    case QMetaType::QDateTime:
        kind = Kind::DateTime;
        return true;
    default:
        return false;
    }
}

// The driver's NULL of any integer narrower than 64 bits is an int's.
QMetaType nullType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QMetaType::fromType<int>();
    case QMetaType::ULongLong:
        return QMetaType::fromType<qlonglong>();
    default:
        return type;
    }
}

struct Column
{
    Kind kind = Kind::Text;
    QMetaType type;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN width = 0;          // bytes of one row's cell in the buffer
    SQLLEN terminator = -1;    // bytes of a text's terminator; -1: fixed size
    bool repeats = false;      // worth sharing with the row above
    char *buffer = nullptr;     // perBlock cells, in the reader's arena
    SQLLEN *indicator = nullptr; // perBlock lengths, likewise
};

void describe(Column &c, int declaredChars)
{
    switch (c.kind) {
    case Kind::Int:
        c.cType = SQL_C_SLONG;
        c.width = sizeof(SQLINTEGER);
        break;
    case Kind::UInt:
        c.cType = SQL_C_ULONG;
        c.width = sizeof(SQLUINTEGER);
        break;
    case Kind::LongLong:
        c.cType = SQL_C_SBIGINT;
        c.width = sizeof(SQLBIGINT);
        break;
    case Kind::ULongLong:
        c.cType = SQL_C_UBIGINT;
        c.width = sizeof(SQLUBIGINT);
        break;
    case Kind::Date:
        c.cType = SQL_C_TYPE_DATE;
        c.width = sizeof(SQL_DATE_STRUCT);
        break;
    case Kind::Time:
        c.cType = SQL_C_TYPE_TIME;
        c.width = sizeof(SQL_TIME_STRUCT);
        break;
    case Kind::DateTime:
        c.cType = SQL_C_TYPE_TIMESTAMP;
        c.width = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    case Kind::Number:
        c.cType = SQL_C_WCHAR;
        c.terminator = sizeof(SQLWCHAR);
        c.width = SQLLEN(numberChars + 1) * SQLLEN(sizeof(SQLWCHAR));
        break;
    case Kind::Text: {
        const SQLULEN chars = declaredChars > 0 ? std::min<SQLULEN>(SQLULEN(declaredChars), textChars) : textChars;
        c.cType = SQL_C_WCHAR;
        c.terminator = sizeof(SQLWCHAR);
        c.width = SQLLEN(chars + 1) * SQLLEN(sizeof(SQLWCHAR));
        break;
    }
    case Kind::Bytes:
        c.cType = SQL_C_BINARY;
        c.terminator = 0;
        c.width = SQLLEN(textChars + 1);
        break;
    }
}

// A value longer than its cell, read whole on its own. False on a driver
// error.
bool readWhole(SQLHANDLE stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN terminator, QByteArray &bytes)
{
    std::array<char, 4096> piece;
    bytes.clear();
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(stmt, column, cType, piece.data(), SQLLEN(piece.size()), &indicator);
        if (r == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(r) || indicator == SQL_NULL_DATA)
            return SQL_SUCCEEDED(r);
        const SQLLEN room = SQLLEN(piece.size()) - terminator;
        const bool more = indicator == SQL_NO_TOTAL || indicator > room;
        bytes.append(piece.data(), more ? room : indicator);
        if (!more)
            return true;
    }
}

QString utf16(const char *data, SQLLEN bytes)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(bytes) / qsizetype(sizeof(SQLWCHAR)));
}

QVariant value(const Column &c, const char *p, SQLLEN bytes)
{
    switch (c.kind) {
    case Kind::Int:
        return int(*reinterpret_cast<const SQLINTEGER *>(p));
    case Kind::UInt:
        return uint(*reinterpret_cast<const SQLUINTEGER *>(p));
    case Kind::LongLong:
        return qlonglong(*reinterpret_cast<const SQLBIGINT *>(p));
    case Kind::ULongLong:
        return qulonglong(*reinterpret_cast<const SQLUBIGINT *>(p));
    case Kind::Date: {
        const auto *d = reinterpret_cast<const SQL_DATE_STRUCT *>(p);
        return QDate(d->year, d->month, d->day);
    }
    case Kind::Time: {
        const auto *t = reinterpret_cast<const SQL_TIME_STRUCT *>(p);
        return QTime(t->hour, t->minute, t->second);
    }
    case Kind::DateTime: {
        const auto *t = reinterpret_cast<const SQL_TIMESTAMP_STRUCT *>(p);
        return QDateTime(QDate(t->year, t->month, t->day),
                         QTime(t->hour, t->minute, t->second, int(t->fraction / 1000000)));
    }
    case Kind::Number:
        return exactNumber(QStringView(reinterpret_cast<const char16_t *>(p),
                                       qsizetype(bytes) / qsizetype(sizeof(SQLWCHAR))));
    case Kind::Text: {
        QString text = utf16(p, bytes);
        // An empty text is empty, not absent.
        if (text.isNull())
            text = QStringLiteral("");
        return text;
    }
    case Kind::Bytes: {
        QByteArray b(p, qsizetype(bytes));
        if (b.isNull())
            b = QByteArray("");
        return b;
    }
    }
    return {};
}

// Puts the statement back as the Qt driver left it: no bound columns, one
// row per fetch, no pointers into buffers about to go.
class BlockReset
{
public:
    explicit BlockReset(SQLHANDLE stmt) : m_stmt(stmt) {}
    ~BlockReset()
    {
        SQLFreeStmt(m_stmt, SQL_UNBIND);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
    BlockReset(const BlockReset &) = delete;
    BlockReset &operator=(const BlockReset &) = delete;

private:
    SQLHANDLE m_stmt;
};

// Whether the driver lets a value of a row of a block be read again on its
// own, which a value longer than its cell needs.
bool rereadsInBlocks(SQLHANDLE connection)
{
    SQLUINTEGER extensions = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
        return false;
    const SQLUINTEGER needed = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND;
    return (extensions & needed) == needed;
}

bool isWholeNumberText(QStringView text)
{
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

} // namespace

QVariant exactNumber(QStringView text)
{
    // The server writes numbers in plain ASCII: read them as such, which
    // is much quicker than the general conversions below.
    std::array<char, 64> ascii;
    if (text.size() > 0 && text.size() <= qsizetype(ascii.size()) && text[0] != u'+') {
        bool plain = true;
        for (qsizetype i = 0; i < text.size() && plain; ++i) {
            const char16_t ch = text[i].unicode();
            plain = ch > u' ' && ch < 0x7f;
            ascii[std::size_t(i)] = char(ch);
        }
        const char *first = ascii.data();
        const char *last = first + text.size();
        if (plain) {
            if (isWholeNumberText(text)) {
                qlonglong whole = 0;
                const auto [end, error] = std::from_chars(first, last, whole);
                if (error == std::errc() && end == last)
                    return whole;
            }
            double number = 0;
            const auto [end, error] = std::from_chars(first, last, number);
            if (error == std::errc() && end == last)
                return number;
        }
    }
    bool ok = false;
    if (isWholeNumberText(text)) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return whole;
    }
    const double number = text.toDouble(&ok);
    if (ok)
        return number;
    // The server's spelling of the infinities, which toDouble does not take.
    if (text == u"Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    return text.toString();
}

QVariant exactNumber(const QVariant &raw)
{
    if (raw.isNull())
        return QVariant(QMetaType::fromType<double>());
    const QVariant number = exactNumber(QStringView(raw.toString()));
    // Not a number after all: the value as it came.
    return number.typeId() == QMetaType::QString ? raw : number;
}

namespace {

// The type Qt's driver gives a column of this ODBC type. Dates, times and
// timestamps share one verbose type; their length in characters tells them
// apart (10, up to 15, 19 and more).
QMetaType typeOf(SQLLEN sqlType, SQLLEN length, bool isSigned)
{
    switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_REAL:
        return QMetaType::fromType<float>();
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIT:
        return isSigned ? QMetaType::fromType<int>() : QMetaType::fromType<uint>();
    case SQL_TINYINT:
        return QMetaType::fromType<uint>();
    case SQL_BIGINT:
        return isSigned ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<qulonglong>();
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return QMetaType::fromType<QByteArray>();
    case SQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return QMetaType::fromType<QTime>();
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case SQL_DATETIME: // also SQL_DATE of the older API
        if (length >= 19)
            return QMetaType::fromType<QDateTime>();
        if (length == 10)
            return QMetaType::fromType<QDate>();
        return QMetaType::fromType<QTime>();
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_GUID:
        return QMetaType::fromType<QString>();
    default:
        return QMetaType::fromType<QByteArray>();
    }
}

QString wideText(const std::array<SQLWCHAR, 512> &buffer, SQLSMALLINT bytes)
{
    const qsizetype chars = qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), qsizetype(buffer.size()) - 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), chars);
}

// Name, type and declared length of each column, from what the result
// itself says.
bool describeColumns(SQLHANDLE stmt, QStringList &names, std::vector<Column> &columns)
{
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
        return false;
    names.clear();
    columns.assign(std::size_t(count), Column());
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        std::array<SQLWCHAR, 512> name{};
        SQLSMALLINT nameBytes = 0;
        SQLLEN type = 0, length = 0, isUnsigned = SQL_FALSE;
        if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(c), SQL_DESC_NAME, name.data(),
                                            SQLSMALLINT(name.size() * sizeof(SQLWCHAR)), &nameBytes, nullptr))
            || !SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(c), SQL_DESC_TYPE, nullptr, 0, nullptr, &type))
            || !SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(c), SQL_DESC_LENGTH, nullptr, 0, nullptr, &length))
            || !SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(c), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)))
            return false;
        names << wideText(name, nameBytes);
        Column &col = columns[std::size_t(c - 1)];
        col.type = typeOf(type, length, isUnsigned != SQL_TRUE);
        kindOf(col.type, col.kind);
        describe(col, int(qMin<SQLLEN>(length, std::numeric_limits<int>::max())));
        col.repeats = col.kind != Kind::Int && col.kind != Kind::UInt && col.kind != Kind::LongLong
            && col.kind != Kind::ULongLong;
    }
    return true;
}

// Reads the rows of the statement's current result. False on a driver
// error.
bool readRows(SQLHANDLE stmt, SQLHANDLE dbc, std::vector<Column> &columns, QVector<QVector<QVariant>> &rows)
{
    const int count = int(columns.size());
    SQLLEN rowBytes = 0;
    for (const Column &col : columns)
        rowBytes += col.width + SQLLEN(sizeof(SQLLEN));
    const bool blocks = rereadsInBlocks(dbc);

    // The driver holds the whole result already and knows its size.
    SQLLEN total = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt, &total)))
        total = -1;
    SQLULEN perBlock = blocks ? std::clamp<SQLULEN>(SQLULEN(blockBytes / std::max<SQLLEN>(rowBytes, 1)), 1,
                                                    mostRowsPerBlock)
                              : 1;
    if (total >= 0)
        perBlock = std::clamp<SQLULEN>(SQLULEN(total), 1, perBlock);

    BlockReset reset(stmt);
    SQLULEN fetched = 0;
    // The buffers of every column in one piece, kept from one statement to
    // the next: the journal's four statements would otherwise take and
    // give back a quarter of a megabyte each time.
    const std::size_t cellBytes = std::size_t(rowBytes - SQLLEN(count) * SQLLEN(sizeof(SQLLEN)));
    const std::size_t needed = perBlock * (cellBytes + std::size_t(count) * sizeof(SQLLEN) + sizeof(SQLUSMALLINT))
        + std::size_t(count + 1) * alignof(SQLBIGINT);
    thread_local std::vector<SQLLEN> arena;
    if (arena.size() * sizeof(SQLLEN) < needed)
        arena.assign(needed / sizeof(SQLLEN) + 1, 0);
    char *free = reinterpret_cast<char *>(arena.data());
    auto *lengths = reinterpret_cast<SQLLEN *>(free);
    free += perBlock * std::size_t(count) * sizeof(SQLLEN);
    auto *status = reinterpret_cast<SQLUSMALLINT *>(free);
    free += perBlock * sizeof(SQLUSMALLINT);
    // Every column starts where its widest value may start.
    auto align = [](char *p) {
        return reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(p) + alignof(SQLBIGINT) - 1)
                                        & ~std::uintptr_t(alignof(SQLBIGINT) - 1));
    };
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(perBlock), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0)))
        return false;
    for (int c = 0; c < count; ++c) {
        Column &col = columns[std::size_t(c)];
        col.indicator = lengths + std::size_t(c) * perBlock;
        col.buffer = free = align(free);
        free += std::size_t(col.width) * perBlock;
        if (!SQL_SUCCEEDED(SQLBindCol(stmt, SQLUSMALLINT(c + 1), col.cType, col.buffer, col.width,
                                      col.indicator)))
            return false;
    }
    if (total > 0)
        rows.reserve(qsizetype(total));

    for (;;) {
        const SQLRETURN r = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return false;
        for (SQLULEN i = 0; i < fetched; ++i) {
            if (status[i] == SQL_ROW_ERROR)
                return false;
            QVector<QVariant> row(count);
            for (int c = 0; c < count; ++c) {
                const Column &col = columns[std::size_t(c)];
                const SQLLEN bytes = col.indicator[i];
                if (bytes == SQL_NULL_DATA) {
                    // As from Qt's driver: a NULL text is no value at all, a
                    // NULL number a null double, any other NULL a value of
                    // its column's type.
                    row[c] = col.kind == Kind::Text ? QVariant() : QVariant(nullType(col.type));
                    continue;
                }
                const char *cell = col.buffer + std::size_t(col.width) * i;
                const bool whole = col.terminator < 0 || (bytes != SQL_NO_TOTAL && bytes <= col.width - col.terminator);
                // Sorted results repeat a value row after row (a worker's
                // name, a date, a mark): the row above's value is shared
                // instead of made again. Local times are costly to make.
                if (whole && col.repeats && i > 0 && col.indicator[i - 1] == bytes
                    && std::memcmp(cell - col.width, cell, std::size_t(col.terminator < 0 ? col.width : bytes)) == 0) {
                    row[c] = rows.back()[c];
                    continue;
                }
                if (!whole) {
                    // Longer than its cell: this one value read again whole.
                    QByteArray full;
                    if ((perBlock > 1
                         && !SQL_SUCCEEDED(SQLSetPos(stmt, SQLSETPOSIROW(i + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE)))
                        || !readWhole(stmt, SQLUSMALLINT(c + 1), col.cType, col.terminator, full))
                        return false;
                    row[c] = value(col, full.constData(), SQLLEN(full.size()));
                    continue;
                }
                row[c] = value(col, cell, bytes);
            }
            rows.push_back(std::move(row));
        }
    }
    return true;
}

// The statement handle, freed however the text ends.
class Statement
{
public:
    explicit Statement(SQLHANDLE dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt)))
            m_stmt = nullptr;
    }
    ~Statement()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    SQLHANDLE handle() const { return m_stmt; }

private:
    SQLHANDLE m_stmt = nullptr;
};

QString firstState(SQLSMALLINT handleType, SQLHANDLE handle)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[2];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecW(handleType, handle, 1, state, &native, message, 1, &length);
    if (!SQL_SUCCEEDED(r))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
}

} // namespace

Outcome execute(void *connection, const QString &sql)
{
    Outcome out;
    auto *dbc = static_cast<SQLHANDLE>(connection);
    Statement statement(dbc);
    SQLHANDLE stmt = statement.handle();
    auto failed = [&](SQLSMALLINT handleType, SQLHANDLE handle) {
        out.ok = false;
        out.state = firstState(handleType, handle);
        out.error = diagnostics(handleType, handle);
        out.results.clear();
        return out;
    };
    if (!stmt)
        return failed(SQL_HANDLE_DBC, dbc);
    // The text goes as it is: placeholders are written by the data
    // module, and a driver that looked for ODBC escapes in it would only
    // take time.
    SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_NOSCAN_ON)), 0);
    const std::u16string text = sql.toStdU16String();
    SQLRETURN r = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.data())),
                                 SQLINTEGER(text.size()));
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
        return failed(SQL_HANDLE_STMT, stmt);
    for (;;) {
        Result result;
        std::vector<Column> columns;
        if (!describeColumns(stmt, result.columns, columns))
            return failed(SQL_HANDLE_STMT, stmt);
        if (!columns.empty()) {
            if (!readRows(stmt, dbc, columns, result.rows))
                return failed(SQL_HANDLE_STMT, stmt);
            result.affected = result.rows.size();
        } else {
            SQLLEN affected = -1;
            if (SQL_SUCCEEDED(SQLRowCount(stmt, &affected)))
                result.affected = affected;
        }
        out.results.push_back(std::move(result));
        r = SQLMoreResults(stmt);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return failed(SQL_HANDLE_STMT, stmt);
    }
    return out;
}

} // namespace tabel::odbc
