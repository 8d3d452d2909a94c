// sormavine-fake-service [--showcase] [PORT] [REPORT_SCHEMA_FILE]: the demo
// script of the service on 127.0.0.1 until SIGINT or SIGTERM, with the
// newcomer's demo data when --showcase is given. Prints its base URL once.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fake_service/demo_routes.h"

int main(int argc, char** argv) {
    using namespace sormavine::test;
    DemoOptions options;
    if (argc > 1 && std::string_view(argv[1]) == "--showcase") {
        options.showcase = true;
        --argc;
        ++argv;
    }
    long port = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 18080;
    if (port < 0 || port > 65535) {
        std::fputs("usage: sormavine-fake-service [--showcase] [PORT] [REPORT_SCHEMA_FILE]\n", stderr);
        return 2;
    }
    if (argc > 2) {
        std::ifstream file(argv[2], std::ios::binary);
        if (!file) {
            std::fputs("cannot read the report schema file\n", stderr);
            return 2;
        }
        options.report_schema = std::string(std::istreambuf_iterator<char>(file), {});
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    FakeService service(static_cast<std::uint16_t>(port));
    install_demo_routes(service, options);
    std::printf("%s\n", service.base_url().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
