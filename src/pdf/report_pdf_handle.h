#pragma once
// What the page receives for a stored report PDF.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/uuid.h"

namespace sormavine {

inline constexpr const char* kPdfSchemeUrlPrefix = "sormavine-pdf://localhost/";

struct ReportPdfHandle {
    Uuid handle;
    std::string url;
    Uuid report_id;
    std::string file_name;
    std::optional<std::int64_t> charged_cents;
    std::optional<std::int64_t> balance_cents;

    // {handle, url, reportId, fileName, chargedCents, balanceCents}, all six
    // always present, in that order.
    nlohmann::ordered_json to_json() const;
};

// "laudo-<report id>.pdf": made from the report, so copies of one report
// share it.
std::string report_pdf_file_name(const Uuid& report_id);

// The address of a stored PDF on the local scheme.
std::string report_pdf_url(const Uuid& handle);

}  // namespace sormavine
