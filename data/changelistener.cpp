#include "data/changelistener.h"

#include "data/datamodule.h"
#include "data/dberror.h"
#include "data/serverlogin.h"

#include <QSocketNotifier>

#include <libpq-fe.h>

#include <vector>

namespace tabel {

namespace {

// The notices of the listening session (none are expected) are nobody's
// business; libpq would print them on the terminal.
void ignoreNotice(void *, const char *)
{
}

bool isSslMode(const QString &mode)
{
    static const char *const modes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    for (const char *m : modes)
        if (mode.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

ChangeListener::ChangeListener(DataModule &dm, QObject *parent) : QObject(parent), m_dm(dm)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ChangeListener::beginConnect);
    // A server that accepts the connection and then says nothing (a link
    // cut half way) must not keep the attempt waiting for ever.
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(10000);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting || m_state == State::Subscribing)
            fail();
    });
}

ChangeListener::~ChangeListener()
{
    closeConnection();
}

void ChangeListener::setRetryDelays(int firstMs, int longestMs)
{
    m_firstDelay = qMax(1, firstMs);
    m_longestDelay = qMax(m_firstDelay, longestMs);
    m_delay = m_firstDelay;
}

int ChangeListener::backendPid() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK ? PQbackendPID(m_conn) : 0;
}

void ChangeListener::start()
{
    if (m_state != State::Stopped)
        return;
    m_delay = m_firstDelay;
    beginConnect();
}

void ChangeListener::stop()
{
    const bool was = isListening();
    m_retry.stop();
    closeConnection();
    m_state = State::Stopped;
    if (was)
        Q_EMIT listeningChanged(false);
}

void ChangeListener::beginConnect()
{
    closeConnection();
    m_state = State::Connecting;
    const ServerLogin login = serverLoginOf(m_dm.connectionString());
    const QByteArray host = login.host.toUtf8();
    const QByteArray port = QByteArray::number(login.port);
    const QByteArray database = login.database.toUtf8();
    const QByteArray user = login.user.toUtf8();
    const QByteArray password = login.password.toUtf8();
    const QByteArray ssl = isSslMode(login.sslMode) ? login.sslMode.toLower().toUtf8() : QByteArray("prefer");
    // Keepalives find a link that was cut without a word within half a
    // minute or so; the session sends nothing of its own to notice it by.
    const std::vector<std::pair<const char *, const char *>> params = {
        {"host", host.constData()},
        {"port", port.constData()},
        {"dbname", database.constData()},
        {"user", user.constData()},
        {"password", password.constData()},
        {"sslmode", ssl.constData()},
        {"application_name", "tabel: change listener"},
        {"client_encoding", "UTF8"},
        {"keepalives", "1"},
        {"keepalives_idle", "10"},
        {"keepalives_interval", "5"},
        {"keepalives_count", "3"},
    };
    std::vector<const char *> keys, values;
    for (const auto &[k, v] : params) {
        keys.push_back(k);
        values.push_back(v);
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // Returns at once for an address; a host name is looked up first.
    m_conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
        fail();
        return;
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    m_connectTimeout.start();
    // The first step waits until the socket can be written.
    watchSocket(false, true);
}

void ChangeListener::pollConnect()
{
    switch (PQconnectPoll(m_conn)) {
    case PGRES_POLLING_READING:
        watchSocket(true, false);
        return;
    case PGRES_POLLING_WRITING:
        watchSocket(false, true);
        return;
    case PGRES_POLLING_OK:
        subscribe();
        return;
    default:
        fail();
        return;
    }
}

void ChangeListener::subscribe()
{
    PQsetnonblocking(m_conn, 1);
    m_subscribeFailed = false;
    const QByteArray listen = QByteArray("LISTEN ") + changesChannel;
    if (!PQsendQuery(m_conn, listen.constData())) {
        fail();
        return;
    }
    m_state = State::Subscribing;
    flush();
}

void ChangeListener::flush()
{
    const int r = PQflush(m_conn);
    if (r < 0)
        fail();
    else
        watchSocket(true, r == 1);
}

void ChangeListener::socketWritable()
{
    if (m_state == State::Connecting)
        pollConnect();
    else if (m_conn)
        flush();
}

void ChangeListener::socketReadable()
{
    if (m_state == State::Connecting) {
        pollConnect();
        return;
    }
    if (!m_conn)
        return;
    if (!PQconsumeInput(m_conn)) {
        fail();
        return;
    }
    if (m_state == State::Subscribing)
        readResults();
    if (m_state == State::Listening)
        readNotifications();
    // The server ended the session (a restart, an administrator): its last
    // words were read above; what is left is to connect again.
    if (m_conn && PQstatus(m_conn) == CONNECTION_BAD)
        fail();
}

void ChangeListener::readResults()
{
    while (!PQisBusy(m_conn)) {
        PGresult *result = PQgetResult(m_conn);
        if (!result) {
            if (m_subscribeFailed) {
                fail();
                return;
            }
            m_connectTimeout.stop();
            m_state = State::Listening;
            m_delay = m_firstDelay;
            const bool again = m_counts.connections > 0;
            ++m_counts.connections;
            Q_EMIT listeningChanged(true);
            // What was committed while nobody listened was not heard.
            if (again)
                m_dm.changes().publish(Change::all());
            return;
        }
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            m_subscribeFailed = true;
        PQclear(result);
    }
}

void ChangeListener::readNotifications()
{
    while (PGnotify *n = PQnotifies(m_conn)) {
        const int pid = n->be_pid;
        const QString payload = QString::fromUtf8(n->extra);
        PQfreemem(n);
        ++m_counts.heard;
        if (isOwn(pid)) {
            ++m_counts.own;
            continue;
        }
        if (const std::optional<Change> change = parseChange(payload)) {
            ++m_counts.published;
            m_dm.changes().publish(*change);
        }
        // A handler may have stopped the listener.
        if (!m_conn)
            return;
    }
}

bool ChangeListener::isOwn(int pid)
{
    // The main connection's process is known from a statement sent after
    // login; otherwise (and after the connection was made anew) it is asked
    // for. Never inside a transaction: nothing may join it.
    if (m_dm.backendPid() == 0 && !m_dm.inTransaction()) {
        try {
            const RowSet r = m_dm.select(QStringLiteral("Backend_pid"),
                                         QStringLiteral("select pg_backend_pid() as pid"));
            m_dm.rememberBackendPid(r.value(0, QStringLiteral("pid")).toInt());
        } catch (const DbError &) {
            // The main connection is away; the change is taken for
            // another's, which at worst reloads a list once more.
        }
    }
    return m_dm.backendPid() != 0 && pid == m_dm.backendPid();
}

void ChangeListener::watchSocket(bool read, bool write)
{
    const int socket = m_conn ? PQsocket(m_conn) : -1;
    if (socket != m_socket) {
        // The socket changes as libpq tries the next address or mode.
        m_read.reset();
        m_write.reset();
        m_socket = socket;
        if (socket < 0) {
            fail();
            return;
        }
        m_read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        m_write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        connect(m_read.get(), &QSocketNotifier::activated, this, &ChangeListener::socketReadable);
        connect(m_write.get(), &QSocketNotifier::activated, this, &ChangeListener::socketWritable);
    }
    m_read->setEnabled(read);
    m_write->setEnabled(write);
}

void ChangeListener::fail()
{
    const bool was = isListening();
    closeConnection();
    if (was) {
        ++m_counts.losses;
        Q_EMIT listeningChanged(false);
    }
    if (m_state == State::Stopped)
        return;
    m_state = State::Waiting;
    m_retry.start(m_delay);
    m_delay = qMin(m_delay * 2, m_longestDelay);
}

void ChangeListener::closeConnection()
{
    m_connectTimeout.stop();
    // The notifiers go before the socket they watch is closed.
    m_read.reset();
    m_write.reset();
    m_socket = -1;
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

} // namespace tabel
