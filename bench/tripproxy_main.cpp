// The round-trip proxy on its own, for trying the program by hand over a
// slow link:
//   tripproxy LISTEN_ADDRESS:PORT SERVER_ADDRESS:PORT DELAY_MS
// Holds every byte DELAY_MS milliseconds in each direction and prints the
// round trips and connections counted whenever they change. Ends on
// SIGINT or SIGTERM.
#include "bench/tripproxy.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void stop(int)
{
    g_stop = 1;
}

bool split(const std::string &text, std::string &host, std::uint16_t &port)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    port = std::uint16_t(std::atoi(text.c_str() + colon + 1));
    return port != 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string listenHost, serverHost;
    std::uint16_t listenPort = 0, serverPort = 0;
    if (argc != 4 || !split(argv[1], listenHost, listenPort) || !split(argv[2], serverHost, serverPort)) {
        std::fprintf(stderr, "usage: tripproxy LISTEN_ADDRESS:PORT SERVER_ADDRESS:PORT DELAY_MS\n");
        return 2;
    }
    tabel::bench::TripProxy proxy(serverHost, serverPort);
    proxy.setDelay(std::chrono::milliseconds(std::atoi(argv[3])));
    if (!proxy.listen(listenHost, listenPort)) {
        std::fprintf(stderr, "tripproxy: cannot listen on %s\n", argv[1]);
        return 1;
    }
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    std::printf("tripproxy: %s -> %s, %s ms each way\n", argv[1], argv[2], argv[3]);
    std::fflush(stdout);
    int trips = -1, connections = -1;
    while (!g_stop) {
        usleep(200 * 1000);
        if (proxy.trips() != trips || proxy.connections() != connections) {
            trips = proxy.trips();
            connections = proxy.connections();
            std::printf("round trips %d, connections %d\n", trips, connections);
            std::fflush(stdout);
        }
    }
    return 0;
}
