#pragma once
// Reading a report PDF from the service's reply: the error mapping, the
// size limit, the report id and cents headers and the PDF signature.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "api/http_client.h"
#include "error/command_error.h"
#include "pdf/pdf_download.h"
#include "util/uuid.h"

namespace sormavine {

// Inclusive.
inline constexpr std::size_t kReportPdfLimit = 33'554'432;
inline constexpr std::string_view kPdfSignature = "%PDF-";
inline constexpr std::string_view kReportIdHeader = "x-sormavine-report-id";
inline constexpr std::string_view kChargedCentsHeader = "x-sormavine-charged-cents";
inline constexpr std::string_view kBalanceCentsHeader = "x-sormavine-balance-cents";

// The caller's error for a reply that cannot be used as a PDF.
using UnavailableError = std::function<CommandError()>;

// After an emission the report may already be charged: the physician must
// not emit again.
CommandError report_issued_but_unavailable_error();
CommandError report_copy_unavailable_error();

// A signed decimal cents header; absent when missing or malformed.
std::optional<std::int64_t> header_cents(const HttpResponse& response, std::string_view name);

// The report id header: visible ASCII (and tab), trimmed, a UUID; else absent.
std::optional<Uuid> header_report_id(const HttpResponse& response);

// `report_id`, when given, replaces the report-id header.
Result<PdfDownload> read_pdf_response(HttpResponse response, std::optional<Uuid> report_id,
                                      const UnavailableError& unavailable_error);

}  // namespace sormavine
