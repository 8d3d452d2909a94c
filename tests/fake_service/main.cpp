// sormavine-fake-service [--showcase] [PORT] [REPORT_SCHEMA_FILE]: the demo
// script of the service on 127.0.0.1 until SIGINT or SIGTERM, with the
// newcomer's demo data when --showcase is given. Prints its base URL once.
// Without --showcase, POST "test/next-reply" with {method, path, status,
// content_type, body} makes the next request to method + path get that reply
// instead of the script's: how end-to-end tests make the service fail once;
// GET "test/dictation" tells what the dictation sockets have seen.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fake_service/demo_dictation.h"
#include "fake_service/demo_routes.h"

namespace {

using namespace sormavine::test;

FakeReply next_reply_control(FakeService& service, const RecordedRequest& request) {
    const sormavine::Json body = request.json();
    auto text = [&body](const char* key) -> std::optional<std::string> {
        if (!body.is_object() || !body.contains(key) || !body.at(key).is_string()) return std::nullopt;
        return body.at(key).get<std::string>();
    };
    auto method = text("method");
    auto path = text("path");
    auto content_type = text("content_type");
    auto content = text("body");
    std::uint64_t status = 0;
    if (body.is_object() && body.contains("status") && body.at("status").is_number_unsigned()) {
        status = body.at("status").get<std::uint64_t>();
    }
    if (!method || !path || !content_type || !content || status < 100 || status > 599) {
        return FakeReply::error(400, "bad_request", "Use {method, path, status, content_type, body}.");
    }
    service.enqueue(*method, *path, FakeReply::text(static_cast<unsigned>(status), *content, *content_type));
    return FakeReply::json(200, sormavine::Json::object());
}

}  // namespace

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
    if (!options.showcase) {
        service.route("POST", "test/next-reply",
                      [&service](const RecordedRequest& request) { return next_reply_control(service, request); });
        service.route("GET", "test/dictation",
                      [](const RecordedRequest&) { return FakeReply::json(200, demo_dictation_connections()); });
    }
    std::printf("%s\n", service.base_url().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
