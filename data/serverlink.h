#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tabel {

// The calls that wait for the database server, made on a thread of their
// own so that the thread that asked is never at the server's mercy.
//
// The asking thread waits for a call at most a set time. A server that
// has stopped answering (a link gone dead, a server hung) would otherwise
// keep a driver call waiting as long as the operating system keeps the
// connection, which can be hours. When the time is up, the connection's
// socket is cut, which ends the call at once with a lost connection.
//
// Waiting on the thread of the application's windows, the windows keep
// being painted once a call takes longer than half a second, and the
// busy indicator (the hourglass) shows meanwhile. Only what repaints is
// handled then: the user's input and the timers wait until the call is
// over, so nothing the user or a timer starts can send statements in
// between.
class ServerLink
{
public:
    ServerLink();
    ~ServerLink();
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    struct Call;
    using Handle = std::shared_ptr<Call>;

    // Starts the call on the link's thread; calls run one after another in
    // the order they were started.
    Handle start(std::function<void()> call);
    // Waits for a started call. True when it ended within the bound; false
    // when the bound passed first: the socket has then been cut and the
    // call has ended since, with whatever failure the cut gave it.
    // `findSocket` names the socket to cut when none is known yet (a
    // connection still opening).
    bool wait(const Handle &call, std::chrono::milliseconds bound, const std::function<int()> &findSocket = {});
    bool run(std::function<void()> call, std::chrono::milliseconds bound)
    {
        return wait(start(std::move(call)), bound);
    }

    // The socket of the link's connection (-1: none known); cutting it
    // ends every call waiting on it.
    void setSocket(int fd);
    int socket() const;
    void cut();

    // Shown while something waits on the application's thread longer than
    // half a second; the windows' side installs the hourglass.
    static void setBusyIndicator(std::function<void(bool busy)> indicator);

    // The open TCP sockets of this process whose peer listens on the port.
    static std::vector<int> tcpSocketsTo(int port);

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Handle> m_queue;
    bool m_stopping = false;
    int m_socket = -1;
    std::thread m_thread;
};

} // namespace tabel
