#pragma once
// Replies of the report PDF routes, for tests on the command harness.
#include <optional>
#include <string>

#include "commands/command_harness.h"

namespace sormavine::test {

constexpr const char* kReportId = "0d3f7a52-9c1b-4e2a-8b6d-5f4e3c2b1a09";

inline FakeReply pdf_reply(std::string body, std::optional<std::string> report_id = std::string(kReportId)) {
    FakeReply reply = FakeReply::text(200, std::move(body), "application/pdf");
    if (report_id) reply.headers.emplace_back("X-Sormavine-Report-Id", *report_id);
    return reply;
}

inline std::string pdf_of_size(std::size_t size) {
    std::string body(size, 'x');
    body.replace(0, 5, "%PDF-");
    return body;
}

}  // namespace sormavine::test
