/*
 * Builds what the page is given for a stored PDF: the address carries the store's handle, the file
 * name carries the report id, and to_json puts both beside the amounts.
 */
#include "pdf/report_pdf_handle.h"

namespace sormavine {

namespace {

// An unset amount becomes JSON null, which stays distinct from a real 0.
nlohmann::ordered_json optional_cents(const std::optional<std::int64_t>& cents) {
    if (!cents) return nullptr;
    return *cents;
}

}  // namespace

nlohmann::ordered_json ReportPdfHandle::to_json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["handle"] = handle.to_string();
    out["url"] = url;
    out["reportId"] = report_id.to_string();
    out["fileName"] = file_name;
    out["chargedCents"] = optional_cents(charged_cents);
    out["balanceCents"] = optional_cents(balance_cents);
    return out;
}

std::string report_pdf_file_name(const Uuid& report_id) { return "laudo-" + report_id.to_string() + ".pdf"; }

std::string report_pdf_url(const Uuid& handle) { return kPdfSchemeUrlPrefix + handle.to_string(); }

}  // namespace sormavine
