#pragma once
// A realistic script of the service for end-to-end tests and local demos:
// sign-in by WhatsApp (or SMS) code, CRM sign-in, token refresh with
// rotation, the profile, sign-out, the report schema, the check, emission
// and the issued reports (report_routes.h), training samples
// (training_routes.h), exam readings and report templates (exam_routes.h),
// a scripted dictation (demo_dictation.h). Tokens are random
// and kept in memory; an access token stops working once it is refreshed.
#include <optional>
#include <string>

#include "fake_service/fake_service.h"

namespace sormavine::test {

// The issued report whose PDF the demo serves on GET "reports/<id>/pdf".
inline constexpr const char* kDemoReportId = "3b9d6c1e-7a2f-4c8b-9e0d-5f6a7b8c9d0e";
// A report whose PDF never arrives: the request stays in flight.
inline constexpr const char* kStalledReportId = "0d5a8f7e-2c4b-4a19-8e6d-3f2b1c0a9e8d";

struct DemoOptions {
    // The code that verify accepts (any challenge) and the CRM access code.
    std::string accepted_code = "123456";
    // Served on GET "report-schema"; a small document when absent.
    std::optional<std::string> report_schema;
    // More to click through for a newcomer's demo (demo_showcase.h).
    bool showcase = false;
};

void install_demo_routes(FakeService& service, DemoOptions options = {});

}  // namespace sormavine::test
