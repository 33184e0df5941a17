/*
 * Runs work on one background thread in order of arrival and lets a caller wait for it within a
 * bound. start queues a Call under m_mutex and wakes loop, which runs the front call unlocked,
 * then marks it done, drops its work and pops it, notifying m_changed. wait sleeps on that
 * condition; after kBusyAfter on the application thread it shows the busy indicator and repaints,
 * and past the bound it cuts the link's socket and still waits for the call to end.
 */
#include "data/serverlink.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace tabel {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct ServerLink::Call
{
    // Cleared once run, so whatever it captured is released while a Handle may still be held.
    std::function<void()> work;
    bool done = false;
};

namespace {

// After this long a wait shows the hourglass and repaints the windows.
constexpr auto kBusyAfter = 500ms;
// How often the windows are repainted meanwhile.
constexpr auto kRepaintEvery = 20ms;

std::mutex g_indicatorMutex;
// Shared by all links and guarded by its own mutex, so any thread may replace it.
std::function<void(bool)> g_indicator;

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void indicate(bool busy)
{
    // Copied out and called without the lock, so the indicator may itself call setBusyIndicator.
    std::function<void(bool)> indicator;
    {
        std::lock_guard lock(g_indicatorMutex);
        indicator = g_indicator;
    }
    if (indicator)
        indicator(busy);
}

} // namespace

ServerLink::ServerLink() : m_thread([this] { loop(); })
{
}

ServerLink::~ServerLink()
{
    {
        std::lock_guard lock(m_mutex);
        // loop returns only on an empty queue, so calls already queued still run before join
        // returns.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ServerLink::loop()
{
    for (;;) {
        Handle call;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            // The call stays at the front while it runs; calls started meanwhile queue behind it.
            call = m_queue.front();
        }
        call->work();
        {
            std::lock_guard lock(m_mutex);
            call->done = true;
            call->work = nullptr;
            m_queue.pop_front();
        }
        m_changed.notify_all();
    }
}

ServerLink::Handle ServerLink::start(std::function<void()> work)
{
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(call);
    }
    m_changed.notify_all();
    return call;
}

bool ServerLink::wait(const Handle &call, std::chrono::milliseconds bound, const std::function<int()> &findSocket)
{
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + bound;
    std::unique_lock lock(m_mutex);
    const auto done = [&call] { return call->done; };
    // A call done within kBusyAfter, or within the bound if shorter, returns true with no
    // indicator and no event processing.
    if (m_changed.wait_until(lock, std::min(started + kBusyAfter, deadline), done))
        return true;

    // Long enough for the user to wonder: the hourglass, and the windows
    // painted while the call goes on.
    const bool repaint = onApplicationThread();
    bool busyShown = false;
    auto waitUntil = [&](Clock::time_point until) {
        while (!call->done && Clock::now() < until) {
            // Another thread only sleeps on the condition until the deadline.
            if (!repaint) {
                m_changed.wait_until(lock, until, done);
                continue;
            }
            if (!busyShown) {
                busyShown = true;
                // The lock is dropped around the indicator and processEvents so the worker can
                // take m_mutex to mark the call done meanwhile.
                lock.unlock();
                indicate(true);
                lock.lock();
            }
            lock.unlock();
            // Each round processes events for at most kRepaintEvery, then waits up to
            // kRepaintEvery, so windows repaint every 20 to 40 ms while user input stays queued.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers,
                                            int(kRepaintEvery.count()));
            lock.lock();
            m_changed.wait_for(lock, kRepaintEvery, done);
        }
    };
    waitUntil(deadline);
    const bool inTime = call->done;
    if (!inTime) {
        // The server does not answer: the socket is cut, and the call ends
        // with the connection lost. Without a known socket it ends when
        // the operating system gives the connection up.
        const bool known = m_socket >= 0;
        lock.unlock();
        // A socket set earlier is used as is; otherwise findSocket is asked once, and a negative
        // answer leaves cut doing nothing.
        if (!known && findSocket)
            setSocket(findSocket());
        cut();
        lock.lock();
        // No bound now: the worker runs one call at a time, so wait returns, with false, only once
        // this call is done.
        waitUntil(Clock::time_point::max());
    }
    if (busyShown) {
        lock.unlock();
        indicate(false);
        lock.lock();
    }
    return inTime;
}

void ServerLink::setSocket(int fd)
{
    std::lock_guard lock(m_mutex);
    m_socket = fd;
}

int ServerLink::socket() const
{
    std::lock_guard lock(m_mutex);
    return m_socket;
}

void ServerLink::cut()
{
    const int fd = socket();
    if (fd < 0)
        return;
    // Reset, not closed in order: whatever the program had not yet sent
    // is dropped, so a server that wakes up later finds nothing of a
    // transaction's end waiting for it.
    linger abort{1, 0};
    // Linger on with a zero timeout makes the later close send a reset; shutting the reading side
    // makes a read blocked on the socket return.
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::shutdown(fd, SHUT_RD);
}

void ServerLink::setBusyIndicator(std::function<void(bool)> indicator)
{
    std::lock_guard lock(g_indicatorMutex);
    g_indicator = std::move(indicator);
}

std::vector<int> ServerLink::tcpSocketsTo(int port)
{
    std::vector<int> out;
    // Walks the process's own descriptors under /proc/self/fd; without that directory the list is
    // empty.
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not numbers, such as "." and "..", and the descriptor the
        // directory stream itself holds.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Unconnected or listening sockets have no peer and are skipped.
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
        // Only the peer's port is compared, not its address, so several descriptors may be
        // returned.
        if (peerPort == port)
            out.push_back(int(fd));
    }
    closedir(dir);
    return out;
}

} // namespace tabel
