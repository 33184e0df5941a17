#pragma once

// A TCP proxy that plays a slow network between a client and a server: it
// holds every byte for a set time in each direction and counts the round
// trips the client makes.
//
// A round trip is a burst of bytes from the client answered by a burst
// from the server: every time the server sends after the client was the
// last to send, one round trip ends. Bytes the client sends without
// waiting for an answer (several statements written at once) belong to one
// burst and cost one trip. Opening a connection costs one more, the TCP
// handshake the client waits for before it can send: the client's first
// bytes are held for a whole round trip longer, and the connection counts
// one trip.
//
// It works on threads of its own, so a client blocked in a call on the
// caller's thread is served all the same. Forwarding can be stopped: the
// proxy then keeps reading (its side still acknowledges every byte, as a
// hung server's does) but passes nothing on, in either direction, until it
// is started again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tabel::bench {

class TripProxy
{
public:
    // Forwards to the server at host:port (an IPv4 address).
    TripProxy(std::string serverHost, std::uint16_t serverPort);
    ~TripProxy();
    TripProxy(const TripProxy &) = delete;
    TripProxy &operator=(const TripProxy &) = delete;

    // Listens on host:port; port 0 takes a free one. False when the
    // address cannot be bound.
    bool listen(const std::string &host, std::uint16_t port = 0);
    std::uint16_t port() const { return m_port; }

    // The time every byte is held in each direction; applies to bytes read
    // from now on.
    void setDelay(std::chrono::milliseconds oneWay) { m_delayMs = int(oneWay.count()); }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(int(m_delayMs)); }

    // Round trips and connections since the start or the last reset.
    int trips() const { return m_trips; }
    int connections() const { return m_connections; }
    void resetCounts();

    // Stopped, nothing passes; the connections stay open.
    void setForwarding(bool on);
    bool forwarding() const { return m_forwarding; }
    // Stops forwarding once this many more round trips have been made:
    // the client's next burst is held (a link or server that stops in the
    // middle of an action).
    void stopAfterTrips(int trips) { m_stopAt = m_trips + trips; }

    // Connections open now.
    int openConnections() const;

private:
    struct Link;
    void acceptLoop();
    void reap(bool all);

    std::string m_serverHost;
    std::uint16_t m_serverPort;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_delayMs{0};
    std::atomic<int> m_trips{0};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_forwarding{true};
    std::atomic<int> m_stopAt{-1};
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_linksMutex;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace tabel::bench
