#pragma once

#include "data/changes.h"

#include <QObject>
#include <QTimer>
#include <memory>

struct pg_conn;
class QSocketNotifier;

namespace tabel {

class DataModule;

// The listening connection: a second session on the main connection's
// server, database and login that waits for the server's change
// notifications and hands other sessions' changes to the data module's
// change feed. The main connection's driver cannot receive notifications,
// so this one talks to the server through the server's own client library.
//
// It never blocks the program and never reports anything: it connects in
// the background, and when the connection cannot be made or is lost it
// tries again after a while, longer each time up to a limit, for as long
// as the program runs. Once listening again after a loss it announces that
// anything may have changed meanwhile (Change::all()), since what was sent
// while nobody listened is not heard. Where the server sends nothing (no
// triggers installed) nothing arrives and the lists behave as before.
//
// Changes the program's own main connection made are left out: the windows
// that made them reload after their own saves already.
class ChangeListener : public QObject
{
    Q_OBJECT
public:
    explicit ChangeListener(DataModule &dm, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Starts connecting; returns at once.
    void start();
    void stop();
    bool isListening() const { return m_state == State::Listening; }
    // The listening session's server process; 0 without a session.
    int backendPid() const;

    // Waits between attempts: the first, doubled after each failed one up
    // to the longest.
    void setRetryDelays(int firstMs, int longestMs);
    // An attempt to connect and subscribe given up after this long.
    void setConnectTimeout(int ms) { m_connectTimeout.setInterval(ms); }

    struct Counts
    {
        qint64 heard = 0;     // notifications received
        qint64 own = 0;       // of them, the main connection's own
        qint64 published = 0; // handed to the feed
        int connections = 0;  // times listening began
        int losses = 0;       // times the listening session was lost
    };
    const Counts &counts() const { return m_counts; }

Q_SIGNALS:
    void listeningChanged(bool listening);

private:
    enum class State { Stopped, Connecting, Subscribing, Listening, Waiting };

    void beginConnect();
    void pollConnect();
    void subscribe();
    void flush();
    void readResults();
    void readNotifications();
    void socketReadable();
    void socketWritable();
    void watchSocket(bool read, bool write);
    // The session went away or could not be made: closed, tried again later.
    void fail();
    void closeConnection();
    bool isOwn(int pid);

    DataModule &m_dm;
    State m_state = State::Stopped;
    pg_conn *m_conn = nullptr;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_retry;
    QTimer m_connectTimeout;
    int m_firstDelay = 1000;
    int m_longestDelay = 15000;
    int m_delay = 1000;
    bool m_subscribeFailed = false;
    // The main connection's server process, and its loss count when read:
    // after a loss it connects again as another process.
    Counts m_counts;
};

} // namespace tabel
