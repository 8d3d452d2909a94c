/*
 * Turns an HTTP reply into a PdfDownload or into the error to show. read_pdf_response checks the
 * status, then the announced size, then reads the body under the same limit and looks for the PDF
 * signature. Headers pass through header_text, which refuses non-ASCII values and trims blanks,
 * before they are parsed as a size, as cents or as an id. The two error builders are passed in by
 * callers, so one reading routine serves both emission and re-delivery.
 */
#include "api/documents/report_pdf_download.h"

#include <algorithm>
#include <charconv>

#include "api/api_client.h"
#include "error/messages.h"

namespace sormavine {

namespace {

bool is_header_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // Plain char may be signed, and a byte above 0x7F would then compare as negative; the cast
        // keeps the range test right.
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

// Header values are ASCII here, so ASCII white space is all there is to trim.
std::string_view trim_blanks(std::string_view value) {
    auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = value.find_last_not_of(" \t");
    return value.substr(first, last - first + 1);
}

// The result is a view into the response's own header, so it must not outlive the response.
std::optional<std::string_view> header_text(const HttpResponse& response, std::string_view name) {
    auto value = response.header(name);
    if (!value || !is_header_text(*value)) return std::nullopt;
    return trim_blanks(*value);
}

// A Content-Length beyond `limit`; a malformed one is left to the reading.
bool announces_more_than(const HttpResponse& response, std::size_t limit) {
    auto value = header_text(response, "Content-Length");
    if (!value || value->empty()) return false;
    if (!std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    // A run of digits too long for 64 bits is certainly over the limit. With a limit of 33554432,
    // that same value passes and 33554433 does not.
    if (error == std::errc::result_out_of_range) return true;
    return error == std::errc() && end == value->data() + value->size() && length > limit;
}

}  // namespace

CommandError report_issued_but_unavailable_error() {
    static constexpr ErrorKind kIssuedButUnavailable{
        "report_issued_but_unavailable",
        "O laudo foi emitido e pode ter sido cobrado, mas o PDF não pôde ser aberto. Não gere novamente: recupere a "
        "cópia no Histórico."};
    return CommandError::of(kIssuedButUnavailable);
}

CommandError report_copy_unavailable_error() {
    static constexpr ErrorKind kCopyUnavailable{
        "report_copy_unavailable",
        "Não foi possível abrir esta cópia agora. Tente novamente; o laudo continua guardado e a reentrega não gera "
        "cobrança."};
    return CommandError::of(kCopyUnavailable);
}

std::optional<std::int64_t> header_cents(const HttpResponse& response, std::string_view name) {
    auto value = header_text(response, name);
    if (!value || value->empty()) return std::nullopt;
    std::string_view digits = *value;
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is taken off first. "+1250" gives 1250,
    // while "+-5" leaves "-5", which fails the digit test below.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed with its sign so that the smallest value still fits.
    std::string signed_text = (negative ? "-" : "") + std::string(digits);
    std::int64_t cents = 0;
    auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), cents);
    // Out of range counts as malformed: -9223372036854775808 is accepted, 9223372036854775808 is
    // not.
    if (error != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
    return cents;
}

std::optional<Uuid> header_report_id(const HttpResponse& response) {
    auto value = header_text(response, kReportIdHeader);
    if (!value) return std::nullopt;
    return Uuid::parse(*value);
}

Result<PdfDownload> read_pdf_response(HttpResponse response, std::optional<Uuid> report_id,
                                      const UnavailableError& unavailable_error) {
    if (!response.is_success()) return std::unexpected(error_from_response(response));
    // Refused on the header alone, before read_body would fetch the rest.
    if (announces_more_than(response, kReportPdfLimit)) return std::unexpected(unavailable_error());

    if (!report_id) report_id = header_report_id(response);
    PdfDownload download;
    // Missing or malformed cents stay empty and do not fail the download.
    download.charged_cents = header_cents(response, kChargedCentsHeader);
    download.balance_cents = header_cents(response, kBalanceCentsHeader);

    auto body = response.read_body(kReportPdfLimit);
    if (!body) {
        // An oversized body will not shrink on another try, so it gets the caller's error; a
        // broken transfer is reported as a network failure.
        if (body.error() == BodyFailure::TooLarge) return std::unexpected(unavailable_error());
        return fail(errors::kNetworkError);
    }
    if (!body->starts_with(kPdfSignature)) return std::unexpected(unavailable_error());
    if (!report_id) return std::unexpected(unavailable_error());
    download.report_id = *report_id;
    // The body is a view into response, which ends with this function, so the bytes are copied
    // out.
    download.bytes.assign(body->begin(), body->end());
    return download;
}

}  // namespace sormavine
