// sormavine-fake-portal URI: the desktop portal's file chooser on the session
// bus, for end-to-end tests. Answers every request with URI as the chosen
// file; prints "ready" once it owns the portal's name, then one line
// "METHOD<TAB>TITLE" per request, until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "fake_portal.h"

int main(int argc, char** argv) {
    using namespace sormavine::test;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (argc != 2 || !bus) {
        std::fputs("usage: sormavine-fake-portal URI (on a session bus)\n", stderr);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    FakePortal portal(bus, PortalAnswer{0, {argv[1]}});
    if (!portal.ready()) {
        std::fputs("the portal's name is taken or the bus is unreachable\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    std::size_t printed = 0;
    auto print_new_calls = [&] {
        auto calls = portal.calls();
        for (; printed < calls.size(); ++printed) {
            std::printf("%s\t%s\n", calls[printed].method.c_str(), calls[printed].title.c_str());
        }
        std::fflush(stdout);
    };
    const timespec tick{0, 50'000'000};
    while (sigtimedwait(&signals, nullptr, &tick) < 0) print_new_calls();
    // A request that came in since the last tick is printed too.
    print_new_calls();
    return 0;
}
