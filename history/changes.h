#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <optional>

namespace tabel {

class DataModule;

namespace history {

// One row of the change history: a record of one of the department's
// tables inserted ('I'), changed ('U') or deleted ('D'), or the table
// emptied at once ('T').
struct Change
{
    qlonglong id = 0;
    QDateTime at;              // the server's time of the change, in local time
    QString table;             // smena, fatigue, h_tabel, oper, vid_oper, norm, person
    std::optional<qlonglong> rowId;
    QChar action;
    // An insert: the new row's values; a delete: the old row's; a change:
    // each changed column as [before, after].
    QJsonObject changes;
    // A change: the columns saying which record it is, as after it.
    QJsonObject rowKey;
    std::optional<qlonglong> worker;
    QString cause;             // hours sheet: posting, rebuild, import, or empty
    // What the writing session said about itself.
    QString role;              // the program's login role (reporting, data_entry, ...)
    QString address;           // the client's address
    QString host;              // the workstation's name
    QString osUser;
    QString build;
    QString application;
    QString dbUser;

    // The record's own values: after a change, or as inserted or deleted.
    QJsonObject record() const { return action == QLatin1Char('U') ? rowKey : changes; }
};

// What the ids in the history stand for, as the clerk knows them.
enum class NameKind { Worker, Operation, Product, OperationKind, Item };

class Names
{
public:
    void add(NameKind kind, qlonglong id, const QString &name) { m_names[key(kind, id)] = name; }
    // Empty when the id names nothing (any more).
    QString name(NameKind kind, qlonglong id) const { return m_names.value(key(kind, id)); }
    bool isEmpty() const { return m_names.isEmpty(); }

private:
    static QString key(NameKind kind, qlonglong id)
    {
        return QString::number(int(kind)) + QLatin1Char(':') + QString::number(id);
    }
    QHash<QString, QString> m_names;
};

// A value the list can be narrowed to, and how it reads.
struct Choice
{
    QString key;
    QString text;
};

// Which changes the period list shows. The dates are both included.
struct Filter
{
    QDate from;
    QDate to;
    std::optional<qlonglong> worker;
    QString table;        // empty: every table
    QString workstation;  // a Choice key; empty: every workstation
    QString user;         // a Choice key; empty: every user
};

// The answer to one reading, newest change first.
struct Page
{
    QVector<Change> changes;
    Names names;
    // Changes the filter matches; more than listed when the list was cut.
    int total = 0;
    // What the filters offer: every worker, workstation and user with a
    // change in the period, whatever the other filters say.
    QVector<Choice> workers;
    QVector<Choice> workstations;
    QVector<Choice> users;
};

// The tables the history covers, in the order the filter lists them.
const QVector<QString> &tables();

// Workstation and user keys of a change, as the filters match them.
QString workstationKey(const Change &c);
QString userKey(const Change &c);

// Statement texts; tested as text and against the server. The period's
// changes are cut to the newest `limit` (0: all of them).
QString recordSql(const QString &table, qlonglong rowId);
QString periodSql(const Filter &filter, int limit);

// Reads the history; each reading is one statement, names included.
// Throws DbError.
class Reader
{
public:
    explicit Reader(DataModule &dm) : m_dm(dm) {}

    // Every change of one record, newest first.
    Page record(const QString &table, qlonglong rowId);
    Page period(const Filter &filter, int limit);

private:
    Page read(const QString &sql);
    DataModule &m_dm;
};

} // namespace history
} // namespace tabel
