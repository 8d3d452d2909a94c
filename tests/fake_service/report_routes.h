#pragma once
// Reports in the demo script of the service: recalculation (results always
// ready), the check (every report passes), emission, and the physician's
// issued reports — one issued beforehand, and every report emitted while the
// fake runs, newest first — with their PDFs and the revisions a
// rectification starts from. An emission repeated with the same emission id
// answers the report it issued the first time, as the service does.
#include <functional>
#include <string>
#include <vector>

#include "fake_service/demo_routes.h"
#include "fake_service/fake_service.h"

namespace sormavine::test {

// A report issued after the one issued beforehand, oldest first (the
// newcomer's demo lists several); `context` as its emission carried it.
struct IssuedSeed {
    std::string id;
    std::string report_kind;
    std::string created_at;
    Json supersedes;
    Json rectification;
    Json context;
};

// The report issued beforehand is `kDemoReportId`; `kStalledReportId`'s PDF never comes.
void install_report_routes(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in,
                           const std::vector<IssuedSeed>& seeds = {});

// A one-page PDF standing for an issued report.
std::string demo_report_pdf();

}  // namespace sormavine::test
