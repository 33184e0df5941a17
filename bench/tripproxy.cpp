/*
 * Implements the slow proxy with one accepting thread and four threads per connection. The
 * acceptor opens a matching server socket for each client and wraps the pair in a Link. Each
 * direction's reader stamps what it receives with a due time and queues it. Its writer sleeps
 * until the front chunk is due and forwarding is on, then sends it. Readers count round trips
 * under the link's mutex. The acceptor reaps finished links whenever its poll is idle, and the
 * destructor wakes it through the pipe m_wake and then destroys every link.
 */
#include "bench/tripproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace tabel::bench {

using Clock = std::chrono::steady_clock;

namespace {

// Accepts only a numeric IPv4 address: inet_pton returns 1 on success, so a host name or a
// malformed string gives false.
bool fillAddress(const std::string &host, std::uint16_t port, sockaddr_in &out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

void noDelay(int fd)
{
    // The client's and the server's writes go on as they come; the
    // proxy's own delay is the only one.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// One client connection and its connection to the server; a thread reads
// and a thread writes each direction.
struct TripProxy::Link
{
    // A read's bytes and the earliest time its writer may pass them on.
    struct Chunk
    {
        Clock::time_point due;
        std::string bytes; // empty: the sender closed its side
    };
    // A direction's queue is shared by its reader and writer and guarded by the link's mutex.
    struct Direction
    {
        int from = -1, to = -1;
        bool upstream = false; // client to server
        std::deque<Chunk> queue;
        std::thread reader, writer;
    };

    TripProxy &proxy;
    int client, server;
    Clock::time_point opened;
    std::mutex mutex;
    std::condition_variable wake;
    bool closing = false;
    // Set by each client read and cleared by the first non-empty server read after it; that
    // clearing ends one round trip.
    bool clientSpokeLast = false;
    // Each writer adds one as it leaves, so 2 means the link is done and can be reaped.
    int writersDone = 0;
    Direction up, down;

    // The directions are filled in before the threads start, since the threads read them at once.
    Link(TripProxy &p, int c, int s) : proxy(p), client(c), server(s), opened(Clock::now())
    {
        up.from = client;
        up.to = server;
        up.upstream = true;
        down.from = server;
        down.to = client;
        for (Direction *d : {&up, &down}) {
            d->reader = std::thread([this, d] { read(*d); });
            d->writer = std::thread([this, d] { write(*d); });
        }
    }

    // close() must come first: it makes blocked recv calls return and waiting writers leave, so
    // the joins cannot hang. The sockets are closed only after all four threads are joined.
    ~Link()
    {
        close();
        for (Direction *d : {&up, &down}) {
            d->reader.join();
            d->writer.join();
        }
        ::close(client);
        ::close(server);
    }

    // Wakes every thread of the link for good.
    void close()
    {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex so a writer between its check and its wait cannot miss the
            // notify.
            closing = true;
        }
        wake.notify_all();
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }

    bool finished()
    {
        std::lock_guard lock(mutex);
        return writersDone == 2;
    }

    // A recv result of 0 or an error queues an empty chunk, which tells the writer to pass a close
    // on, and the reader then stops.
    void read(Direction &d)
    {
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            const ssize_t n = ::recv(d.from, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            const Clock::time_point now = Clock::now();
            const auto delay = std::chrono::milliseconds(proxy.m_delayMs.load());
            Chunk chunk;
            chunk.due = now + delay;
            if (n > 0)
                chunk.bytes.assign(buffer.data(), std::size_t(n));
            {
                std::lock_guard lock(mutex);
                if (d.upstream) {
                    // The client could send only after the handshake's
                    // round trip.
                    chunk.due = std::max(chunk.due, opened + 3 * delay);
                    // The stop fires only at the start of a new client burst, once the trip count
                    // reaches the target. It then clears m_stopAt, so it fires once.
                    if (!clientSpokeLast && proxy.m_stopAt >= 0 && proxy.m_trips >= proxy.m_stopAt) {
                        proxy.m_stopAt = -1;
                        proxy.m_forwarding = false;
                    }
                    clientSpokeLast = true;
                } else if (n > 0 && clientSpokeLast) {
                    clientSpokeLast = false;
                    ++proxy.m_trips;
                }
                d.queue.push_back(std::move(chunk));
            }
            wake.notify_all();
            if (n <= 0)
                return;
        }
    }

    // Closing wins over queued data: chunks still queued are dropped. While forwarding is off the
    // writer waits without a deadline, until a notify.
    void write(Direction &d)
    {
        bool failed = false;
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex);
                for (;;) {
                    if (closing)
                        break;
                    if (!d.queue.empty() && proxy.m_forwarding) {
                        if (Clock::now() >= d.queue.front().due)
                            break;
                        wake.wait_until(lock, d.queue.front().due);
                    } else {
                        wake.wait(lock);
                    }
                }
                if (closing)
                    break;
                chunk = std::move(d.queue.front());
                d.queue.pop_front();
            }
            // The sender's close is passed on as a half close, so the other side can still send
            // the other way.
            if (chunk.bytes.empty()) {
                ::shutdown(d.to, SHUT_WR);
                break;
            }
            std::size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t n = ::send(d.to, chunk.bytes.data() + sent, chunk.bytes.size() - sent,
                                         MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    failed = true;
                    break;
                }
                sent += std::size_t(n);
            }
            if (failed)
                break;
        }
        {
            // Every exit path reaches this line, including a close, so finished() always turns
            // true eventually.
            std::lock_guard lock(mutex);
            ++writersDone;
        }
        // A side that cannot be written to ends the whole connection.
        if (failed) {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
        }
    }
};

TripProxy::TripProxy(std::string serverHost, std::uint16_t serverPort)
    : m_serverHost(std::move(serverHost)), m_serverPort(serverPort)
{
}

// The byte on the pipe ends the acceptor's poll at once instead of after its one-second timeout.
// reap(true) then destroys every link, open or not.
TripProxy::~TripProxy()
{
    m_stopping = true;
    if (m_wake[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] auto n = ::write(m_wake[1], &c, 1);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    reap(true);
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// SO_REUSEADDR lets a port from a recent run be bound again. getsockname reads back the port the
// system chose when 0 was asked for.
bool TripProxy::listen(const std::string &host, std::uint16_t port)
{
    sockaddr_in address;
    if (!fillAddress(host, port, address))
        return false;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listen, 64) != 0 || ::pipe(m_wake) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void TripProxy::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // On a timeout or a wake byte, finished links are reaped and m_stopping is checked again.
        if (::poll(fds, 2, 1000) <= 0 || !(fds[0].revents & POLLIN)) {
            reap(false);
            continue;
        }
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        sockaddr_in address;
        fillAddress(m_serverHost, m_serverPort, address);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The server connect blocks this thread, so other clients wait to be accepted. On failure
        // the client is simply closed.
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        ++m_connections;
        // The handshake the client waited for.
        ++m_trips;
        std::lock_guard lock(m_linksMutex);
        m_links.push_back(std::make_unique<Link>(*this, client, server));
    }
}

void TripProxy::reap(bool all)
{
    std::vector<std::unique_ptr<Link>> done;
    {
        std::lock_guard lock(m_linksMutex);
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (all || (*it)->finished()) {
                done.push_back(std::move(*it));
                it = m_links.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: a link's threads never take it.
    done.clear();
}

void TripProxy::resetCounts()
{
    m_trips = 0;
    m_connections = 0;
}

// Clears any pending stopAfterTrips. Taking and releasing each link's mutex before notifying makes
// sure a writer that has just checked m_forwarding is already waiting, so it cannot miss the wake.
void TripProxy::setForwarding(bool on)
{
    m_forwarding = on;
    m_stopAt = -1;
    std::lock_guard lock(m_linksMutex);
    for (auto &link : m_links) {
        { std::lock_guard l(link->mutex); }
        link->wake.notify_all();
    }
}

// Links whose writers have both ended but which are not yet reaped are not counted.
int TripProxy::openConnections() const
{
    std::lock_guard lock(m_linksMutex);
    int n = 0;
    for (const auto &link : m_links)
        n += link->finished() ? 0 : 1;
    return n;
}

} // namespace tabel::bench
