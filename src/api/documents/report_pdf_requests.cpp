/*
 * Sends the two report requests and puts the resulting PDF in the store. Both go through
 * store_reply, which passes on the first error it meets, so the store is touched only after
 * read_pdf_response has accepted the reply.
 */
#include "api/documents/report_pdf_requests.h"

#include "api/documents/report_pdf_download.h"

namespace sormavine {

namespace {

Result<ReportPdfHandle> store_reply(PdfStore& store, Result<HttpResponse> response, std::optional<Uuid> report_id,
                                    const UnavailableError& unavailable_error) {
    if (!response) return std::unexpected(std::move(response.error()));
    auto download = read_pdf_response(std::move(*response), report_id, unavailable_error);
    if (!download) return std::unexpected(std::move(download.error()));
    return store.insert(std::move(*download));
}

}  // namespace

Result<ReportPdfHandle> emit_report_pdf(ApiClient& api, PdfStore& store, const Json& body) {
    // No id is known yet, so the reply must name the report in its header or it is refused.
    return store_reply(store, api.send_authorized(HttpMethod::Post, "generate-report", body, kReportPdfLimit),
                       std::nullopt, report_issued_but_unavailable_error);
}

Result<ReportPdfHandle> fetch_report_pdf(ApiClient& api, PdfStore& store, const Uuid& report_id) {
    std::string path = "reports/" + report_id.to_string() + "/pdf";
    // The requested id is passed along and takes the place of the reply's header.
    return store_reply(store, api.send_authorized(HttpMethod::Get, path, std::nullopt, kReportPdfLimit), report_id,
                       report_copy_unavailable_error);
}

}  // namespace sormavine
