#pragma once
// Emitting a report and fetching an issued report's PDF again: both end in
// the PDF store.
#include "api/api_client.h"
#include "pdf/pdf_store.h"
#include "util/json.h"
#include "util/uuid.h"

namespace sormavine {

// POST "generate-report" with `body`; nothing is retried, the request and
// the reading of the PDF alike.
Result<ReportPdfHandle> emit_report_pdf(ApiClient& api, PdfStore& store, const Json& body);

// GET "reports/<id>/pdf"; a new handle on every call.
Result<ReportPdfHandle> fetch_report_pdf(ApiClient& api, PdfStore& store, const Uuid& report_id);

}  // namespace sormavine
