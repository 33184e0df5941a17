#include "data/datamodule.h"

#include "data/cnumbers.h"
#include "data/dberror.h"
#include "data/odbcrows.h"
#include "data/sharedqueries.h"
#include "data/sqltext.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tabel {

DataModule::DataModule(const QString &connectionName, QObject *parent)
    : QObject(parent), m_connectionName(connectionName), m_link(std::make_unique<ServerLink>())
{
    setObjectName(QStringLiteral("TDataModule6"));
    m_workers = std::make_unique<ResultSet>(*this, QStringLiteral("Workers"), shared::workersSql());
    m_izdel = std::make_unique<ResultSet>(*this, QStringLiteral("Izdel"), shared::izdelSql());
    m_oper = std::make_unique<ResultSet>(*this, QStringLiteral("Oper"), shared::operSql());
    m_vidOper = std::make_unique<ResultSet>(*this, QStringLiteral("Vid_oper"), shared::vidOperSql());
    for (int s = 1; s <= 4; ++s)
        m_smena[s - 1] = std::make_unique<ResultSet>(*this, QStringLiteral("Smena%1").arg(s),
                                                     shared::smenaSql(s));
    for (int s = 1; s <= 3; ++s)
        m_hTabel[s - 1] = std::make_unique<ResultSet>(*this, QStringLiteral("H_Tabel_%1").arg(s),
                                                      shared::hTabelSql(s));
}

DataModule::~DataModule()
{
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase DataModule::db() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlDatabase DataModule::database() const
{
    return db();
}

void DataModule::fail(const QString &text, const QString &sql) const
{
    if (m_txDepth > 0)
        const_cast<DataModule *>(this)->m_txDoomed = true;
    throw DbError(text, sql);
}

namespace {

// The words of the driver and the server when the connection is gone.
bool isConnectionLossText(const QString &text)
{
    static const char *signs[] = {"connection lost", "connection has been lost",
                                  "server closed the connection", "could not send data",
                                  "could not receive data", "no connection to the server",
                                  "terminating connection", "connection not open",
                                  "communication link failure", "the database system is shutting down",
                                  "the database system is starting up", "could not connect to server",
                                  "connection refused"};
    for (const char *sign : signs)
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

// The server's state for a lock not granted within lock_timeout.
constexpr const char *lockNotAvailable = "55P03";

// How many statements a session keeps prepared at most; past it they are
// all dropped and prepared again as they are used. The program's named
// queries are far fewer.
constexpr qsizetype keptMost = 200;
// Names of kept statements, unique in the run: modules that happen to
// share a session never take each other's.
std::atomic<int> g_keptSerial{0};

// While one module opens its connection, no other does: the new socket
// to the server's port is then that connection's.
std::mutex g_openingMutex;

// The port the connection string names, 5432 when none.
int portOf(const QString &connectionString)
{
    int port = 5432;
    for (const QString &part : connectionString.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        if (p.startsWith(QLatin1String("PORT="), Qt::CaseInsensitive))
            port = p.mid(5).toInt();
    }
    return port;
}

void *handleOf(const QSqlDatabase &d)
{
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    if (h.metaType() != QMetaType::fromType<void *>())
        return nullptr;
    return *static_cast<void *const *>(h.constData());
}

std::vector<int> newSockets(const std::vector<int> &before, int port)
{
    std::vector<int> found;
    for (int fd : ServerLink::tcpSocketsTo(port))
        if (std::find(before.begin(), before.end(), fd) == before.end())
            found.push_back(fd);
    return found;
}

} // namespace

void DataModule::failWith(const QString &state, const QString &text, const QString &sql)
{
    if (state.startsWith(QLatin1String("08")) || isConnectionLossText(text)) {
        if (!m_lost)
            ++m_losses;
        m_lost = true;
        if (m_txDepth > 0)
            m_txDoomed = true;
        // The server ends a session's transaction with the session.
        m_txOnServer = false;
        m_beginUnsent = m_txDepth > 0;
        throw DbError(QString::fromUtf8(connectionLostMessage), sql, true);
    }
    if (state == QLatin1String(lockNotAvailable))
        fail(QString::fromUtf8(busyElsewhereMessage), sql);
    // The server's own message is what the user can act on; the driver's
    // part only adds noise.
    fail(text.trimmed(), sql);
}

void DataModule::reconnectIfLost()
{
    if (!m_lost)
        return;
    // Within a transaction the statements before the loss are gone with
    // the old session; going on in a new one would keep only half.
    if (m_txDepth > 0)
        throw DbError(QString::fromUtf8(connectionLostMessage), QString(), true);
    {
        QSqlDatabase d = db();
        d.close();
    }
    startOpening(m_connectionString);
    if (!finishOpening())
        throw DbError(QString::fromUtf8(connectionLostMessage), QString(), true);
    m_lost = false;
}

void DataModule::startOpening(const QString &connectionString)
{
    m_openError.clear();
    m_unsentSettings.clear();
    // A new session holds no prepared statements, and has a process of
    // its own.
    m_kept.clear();
    m_backendPid = 0;
    m_link->setSocket(-1);
    const QString name = m_connectionName;
    const QString withOptions = sessionsetup::withSessionOptions(connectionString, m_settings);
    const int port = portOf(connectionString);
    QThread *owner = QThread::currentThread();
    // A connection made before belongs to this thread; it is looked up
    // here and opened there.
    QSqlDatabase existing;
    if (QSqlDatabase::contains(name))
        existing = QSqlDatabase::database(name, false);
    auto before = std::make_shared<std::vector<int>>();
    m_opening = m_link->start([this, existing, name, withOptions, port, owner, before]() mutable {
        QSqlDatabase d = existing.isValid() ? existing : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        QString error;
        if (!d.isValid()) {
            error = QStringLiteral("QODBC driver not available");
        } else {
            d.setDatabaseName(withOptions);
            std::lock_guard lock(g_openingMutex);
            *before = ServerLink::tcpSocketsTo(port);
            if (!d.open()) {
                error = d.lastError().text();
            } else {
                const std::vector<int> found = newSockets(*before, port);
                m_link->setSocket(found.size() == 1 ? found.front() : -1);
            }
        }
        m_openError = error;
        // From here on the connection is used by the thread that asked.
        if (d.driver() && d.driver()->thread() != owner)
            d.driver()->moveToThread(owner);
    });
    m_openingPort = port;
    m_openingBefore = before;
}

bool DataModule::finishOpening()
{
    if (!m_opening)
        return m_openError.isEmpty();
    const ServerLink::Handle opening = std::exchange(m_opening, nullptr);
    const auto before = m_openingBefore;
    const int port = m_openingPort;
    // Opening a connection is bounded as one trip is, past the driver's
    // own limit on the log-in.
    const auto bound = std::min(std::chrono::milliseconds(sessionsetup::connectSeconds * 1000) + m_answerBound,
                                std::chrono::milliseconds(sessionsetup::actionSeconds * 1000));
    const bool inTime = m_link->wait(opening, bound,
                                     [before, port] {
                                         const std::vector<int> found = newSockets(*before, port);
                                         return found.size() == 1 ? found.front() : -1;
                                     });
    if (!inTime && m_openError.isEmpty())
        m_openError = QString::fromUtf8(connectionLostMessage);
    if (!m_openError.isEmpty()) {
        if (QSqlDatabase::contains(m_connectionName))
            db().close();
        return false;
    }
    return true;
}

void DataModule::open(const QString &connectionString)
{
    close();
    m_connectionString = connectionString;
    m_lost = false;
    startOpening(connectionString);
    if (!finishOpening())
        fail(m_openError, QString());
}

void DataModule::openInBackground(const QString &connectionString)
{
    close();
    m_connectionString = connectionString;
    m_lost = false;
    startOpening(connectionString);
}

void DataModule::waitUntilOpen()
{
    if (!m_opening)
        return;
    if (!finishOpening()) {
        const QString text = m_openError;
        close();
        fail(text, QString());
    }
}

void DataModule::close()
{
    if (m_opening)
        finishOpening();
    for (auto *set : {m_workers.get(), m_izdel.get(), m_oper.get(), m_vidOper.get()})
        if (set)
            set->close();
    for (auto &s : m_smena)
        if (s)
            s->close();
    for (auto &s : m_hTabel)
        if (s)
            s->close();
    if (m_txOnServer && !m_lost)
        rollbackOnServer();
    m_link->setSocket(-1);
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase d = db();
        if (d.isOpen())
            d.close();
    }
    m_txDepth = 0;
    m_txDoomed = false;
    m_txOnServer = false;
    m_beginUnsent = false;
}

bool DataModule::isOpen() const
{
    if (m_opening)
        const_cast<DataModule *>(this)->finishOpening();
    return m_openError.isEmpty() && QSqlDatabase::contains(m_connectionName) && db().isOpen();
}

void DataModule::setSessionSetting(const QString &name, const QString &given)
{
    // Line breaks and other control characters have no place in a host or
    // user name; they would only make the setting odd.
    QString value = given;
    value.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    auto it = std::find_if(m_settings.begin(), m_settings.end(),
                           [&name](const sessionsetup::Setting &s) { return s.name == name; });
    if (it != m_settings.end())
        it->value = value;
    else
        m_settings.push_back({name, value});
    // A session open now, or being opened, takes it with the next
    // statement; a later one at its start.
    m_unsentSettings << sessionsetup::setStatement({name, value});
}

Statement DataModule::lateCommitGuard() const
{
    // A server that hung with the transaction's last trip in hand, or a
    // link that held it, may take the trip up after the program stopped
    // waiting and told the user nothing was written. Such a commit must
    // fail: this statement does when the transaction began longer ago
    // than the program waits for one trip (less a margin for the answer's
    // way back), by the server's own clock. A transaction's trips, lock
    // waits included, take far less.
    const qint64 seconds = std::max<qint64>(1, m_answerBound.count() / 1000 - 2);
    return {QString(), QStringLiteral("select 1/(case when clock_timestamp() - now() < interval '%1 seconds' "
                                      "then 1 else 0 end) as in_time")
                           .arg(seconds)};
}

QVector<RowSet> DataModule::send(const QVector<Statement> &statements, const QString &traceSql, bool lateGuard)
{
    waitUntilOpen();
    reconnectIfLost();
    // Looked up for each trip: another module of this thread under the
    // same connection name may have opened the connection anew.
    void *connection = QSqlDatabase::contains(m_connectionName) && db().isOpen() ? handleOf(db()) : nullptr;
    if (!connection)
        fail(QStringLiteral("Нет подключения к базе данных."), QString());

    // A kept statement is prepared in the trip of its first use, and
    // executed with its values as literals. `seen`: the statement's result
    // goes to the caller (a prepare's does not).
    QStringList texts;
    QVector<bool> seen;
    QHash<QString, Kept> added;
    const bool dropKept = m_kept.size() >= keptMost;
    if (dropKept) {
        texts << QStringLiteral("deallocate all");
        seen << false;
    }
    try {
        for (const Statement &s : statements) {
            if (s.params.empty() || !s.kept) {
                texts << (s.params.empty() ? s.sql : sql::bound(s.sql, s.params));
                seen << true;
                continue;
            }
            Kept k;
            if (!dropKept && m_kept.contains(s.sql)) {
                k = m_kept.value(s.sql);
            } else if (added.contains(s.sql)) {
                k = added.value(s.sql);
            } else {
                const sql::Numbered n = sql::numbered(s.sql);
                k = {QStringLiteral("tabel_k%1").arg(++g_keptSerial), n.names};
                texts << QStringLiteral("prepare %1 as %2").arg(k.name, n.text);
                seen << false;
                added.insert(s.sql, k);
            }
            QStringList values;
            for (const QString &name : std::as_const(k.params)) {
                const auto it = s.params.find(name);
                values << (it == s.params.end() ? QStringLiteral("NULL") : sql::literal(it->second));
            }
            texts << QStringLiteral("execute %1(%2)").arg(k.name, values.join(QStringLiteral(", ")));
            seen << true;
        }
    } catch (const std::invalid_argument &e) {
        fail(QString::fromStdString(e.what()), statements.isEmpty() ? QString() : statements.front().sql);
    }
    // Whatever becomes of the trip, the names given out are not given again;
    // after a failed trip that dropped the kept statements, they are taken
    // for gone.
    if (dropKept)
        m_kept.clear();
    // The program's statements, not the commits that ride with them.
    if (m_trace)
        for (const Statement &s : statements)
            if (!s.name.isEmpty())
                m_trace(s.name, s.sql);

    // What goes first: the settings asked for since the session opened,
    // and the transaction's begin.
    QStringList first = m_unsentSettings;
    const bool begins = m_txDepth > 0 && m_beginUnsent;
    if (begins)
        first << QStringLiteral("begin");
    const QString text = (first + texts).join(QStringLiteral(";\n"));
    // A failure names the program's statements, with their values, not the
    // prepares and executes they travelled as.
    auto shown = [&statements, &traceSql] {
        if (!traceSql.isEmpty())
            return traceSql;
        QStringList out;
        for (const Statement &s : statements)
            out << (s.params.empty() ? s.sql : sql::bound(s.sql, s.params));
        return out.join(QStringLiteral(";\n"));
    };

    odbc::Outcome outcome;
    const bool inTime = m_link->run(
        [&outcome, connection, &text] {
            const CNumbers numbers;
            outcome = odbc::execute(connection, text);
        },
        m_answerBound);
    if (begins) {
        // Sent: whatever came of it, the server has a transaction to end.
        m_beginUnsent = false;
        m_txOnServer = true;
    }
    if (!inTime) {
        // No answer in time: the link is taken for dead whatever the call
        // ended with.
        outcome.ok = false;
        outcome.state = QStringLiteral("08S01");
        outcome.error = QStringLiteral("no answer from the server");
    }
    // The guard's division by zero: the commit came too late and did not
    // happen, as the user would otherwise be told by the lost link.
    if (!outcome.ok && lateGuard && outcome.state == QLatin1String("22012"))
        fail(QString::fromUtf8(connectionLostMessage), shown());
    if (!outcome.ok)
        failWith(outcome.state, outcome.error, shown());
    m_unsentSettings.clear();
    m_kept.insert(added);

    // Each statement gave one result; the driver's own statements give
    // none the caller sees.
    const qsizetype skip = outcome.results.size() - texts.size();
    if (skip < 0)
        fail(QStringLiteral("The server returned fewer results than statements were sent."), shown());
    QVector<RowSet> out;
    out.reserve(statements.size());
    for (qsizetype i = skip; i < outcome.results.size(); ++i) {
        if (!seen[i - skip])
            continue;
        odbc::Result &r = outcome.results[i];
        RowSet rows;
        rows.columns = std::move(r.columns);
        rows.rows = std::move(r.rows);
        rows.affected = r.affected;
        out.push_back(std::move(rows));
    }
    return out;
}

RowSet DataModule::select(const QString &name, const QString &sql, const Params &params)
{
    QVector<RowSet> r = send({{name, sql, params}}, sql);
    return r.isEmpty() ? RowSet() : std::move(r.last());
}

int DataModule::execute(const QString &name, const QString &sql, const Params &params)
{
    const QVector<RowSet> r = send({{name, sql, params}}, sql);
    return r.isEmpty() ? -1 : int(r.last().affected);
}

QVector<RowSet> DataModule::batch(const QVector<Statement> &statements)
{
    if (statements.isEmpty())
        return {};
    return send(statements);
}

QVector<RowSet> DataModule::commitWith(const QVector<Statement> &before, const QVector<Statement> &after)
{
    if (m_txDepth == 0)
        return batch(before + after);
    if (m_txDepth > 1) {
        // The enclosing transaction commits; this part is done once all of
        // it ran.
        const QVector<RowSet> out = batch(before + after);
        commitTransaction();
        return out;
    }
    if (m_txDoomed)
        commitTransaction(); // rolls back and says why
    QVector<Statement> all = before;
    const bool guarded = m_txOnServer;
    if (guarded)
        all.push_back(lateCommitGuard());
    all.push_back({QString(), QStringLiteral("commit")});
    all += after;
    QVector<RowSet> out;
    try {
        out = send(all, QString(), guarded);
    } catch (...) {
        // Not committed: the transaction is rolled back, and the caller's
        // Transaction finds nothing more to do.
        m_txDepth = 0;
        m_txDoomed = false;
        rollbackOnServer();
        throw;
    }
    m_txDepth = 0;
    m_txOnServer = false;
    m_beginUnsent = false;
    out.remove(before.size(), guarded ? 2 : 1);
    return out;
}

void DataModule::rollbackOnServer()
{
    m_beginUnsent = false;
    if (!m_txOnServer)
        return;
    m_txOnServer = false;
    void *connection = QSqlDatabase::contains(m_connectionName) && db().isOpen() ? handleOf(db()) : nullptr;
    if (m_lost || !connection)
        return;
    odbc::Outcome outcome;
    m_link->run([&outcome, connection] { outcome = odbc::execute(connection, QStringLiteral("rollback")); },
                m_answerBound);
    if (!outcome.ok && (outcome.state.startsWith(QLatin1String("08")) || isConnectionLossText(outcome.error))) {
        if (!m_lost)
            ++m_losses;
        m_lost = true;
    }
}

int DataModule::operDel(int id)
{
    return execute(QStringLiteral("Oper_del"), shared::operDelSql(), {{QStringLiteral("id"), id}});
}

ResultSet &DataModule::smena(int shift)
{
    if (shift < 1 || shift > 4)
        shift = 1;
    return *m_smena[shift - 1];
}

ResultSet &DataModule::hTabel(int shift)
{
    // Overtime has no sheet query; handing out another shift's would show
    // the wrong rows without a word.
    if (shift < 1 || shift > 3)
        throw std::out_of_range("no hours-sheet query for shift " + std::to_string(shift));
    return *m_hTabel[shift - 1];
}

ResultSet *DataModule::query(const QString &name)
{
    for (auto *set : {m_workers.get(), m_izdel.get(), m_oper.get(), m_vidOper.get()})
        if (set->name() == name)
            return set;
    for (auto &s : m_smena)
        if (s->name() == name)
            return s.get();
    for (auto &s : m_hTabel)
        if (s->name() == name)
            return s.get();
    return nullptr;
}

bool DataModule::duplicateFound(const QString &countSql, const QString &message)
{
    const RowSet r = control(countSql);
    const int cnt = r.value(0, QLatin1String(shared::countColumn)).toInt();
    if (cnt <= 0)
        return false;
    m_notifier->error(QStringLiteral("Ошибка"), message);
    return true;
}

QString DataModule::rewriteSeparator(const QString &number) const
{
    return sql::rewriteSeparator(number, m_separator);
}

void DataModule::beginTransaction()
{
    waitUntilOpen();
    if (m_txDepth > 0) {
        ++m_txDepth;
        return;
    }
    reconnectIfLost();
    m_txDoomed = false;
    m_txDepth = 1;
    // Sent with the transaction's first statement, in the same trip.
    m_beginUnsent = true;
}

void DataModule::commitTransaction()
{
    if (m_txDepth <= 0)
        return;
    if (--m_txDepth > 0)
        return;
    if (m_txDoomed) {
        m_txDoomed = false;
        rollbackOnServer();
        throw DbError(QStringLiteral("Транзакция отменена: одна из её команд не выполнена."));
    }
    // Nothing was sent in it: nothing to commit.
    if (!m_txOnServer) {
        m_beginUnsent = false;
        return;
    }
    void *connection = QSqlDatabase::contains(m_connectionName) && db().isOpen() ? handleOf(db()) : nullptr;
    m_txOnServer = false;
    if (!connection)
        failWith(QStringLiteral("08003"), QStringLiteral("connection not open"), QStringLiteral("commit"));
    odbc::Outcome outcome;
    const QString text = lateCommitGuard().sql + QStringLiteral(";\ncommit");
    const bool inTime = m_link->run(
        [&outcome, connection, &text] {
            const CNumbers numbers;
            outcome = odbc::execute(connection, text);
        },
        m_answerBound);
    if (!inTime) {
        outcome.ok = false;
        outcome.state = QStringLiteral("08S01");
    }
    if (!outcome.ok) {
        // Not committed: the server is told to end the transaction.
        m_txOnServer = true;
        if (outcome.state == QLatin1String("22012")) {
            rollbackOnServer();
            throw DbError(QString::fromUtf8(connectionLostMessage), QStringLiteral("commit"));
        }
        m_txOnServer = false;
        failWith(outcome.state, outcome.error, QStringLiteral("commit"));
    }
}

void DataModule::rollbackTransaction()
{
    if (m_txDepth <= 0)
        return;
    if (--m_txDepth > 0) {
        // An inner part gave up: the whole operation must not be kept.
        m_txDoomed = true;
        return;
    }
    m_txDoomed = false;
    rollbackOnServer();
}

} // namespace tabel
