/*
 * Checks how the reply to a report PDF request becomes a stored document or a command error. The
 * first tests pass hand-made responses straight to the header and body readers. The
 * PdfDownloadSizes tests send fetch_report_pdf through the real client to a fake service and read
 * the bytes back from the store by handle. Unusable replies end in the error that the caller
 * supplied, while a broken connection keeps its own network error.
 */
#include "api/documents/report_pdf_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "api/documents/report_pdf_requests.h"
#include "report_fixture.h"

namespace sormavine {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::kReportId;
using test::pdf_of_size;
using test::pdf_reply;

// The default body carries a valid signature, so tests that vary only the headers cannot fail
// because of the body.
HttpResponse response_with(std::vector<HttpHeader> headers, std::string body = "%PDF-1.7") {
    return HttpResponse(200, std::move(headers), std::move(body), std::nullopt);
}

// One optional sign and decimal digits are accepted, with spaces or tabs around them. Both ends of
// the 64-bit range must parse, and one step beyond either gives no value instead of wrapping. A
// non-breaking space, the bytes C2 A0, is not trimmed and spoils the number.
TEST(HeaderCents, ReadsSignedDecimalsAndNothingElse) {
    struct Case {
        // Empty means that the header is not sent at all, which differs from a header with an
        // empty value.
        std::optional<std::string> value;
        std::optional<std::int64_t> cents;
    };
    const std::vector<Case> cases = {
        {"+150", 150},
        {"-25", -25},
        {" 42 ", 42},
        {"\t7\t", 7},
        {"0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+-1", std::nullopt},
        {"4 2", std::nullopt},
        {"0x10", std::nullopt},
        {"1\xC2\xA0", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(missing)"));
        std::vector<HttpHeader> headers;
        if (c.value) headers.push_back({"X-Sormavine-Charged-Cents", *c.value});
        EXPECT_EQ(header_cents(response_with(headers), kChargedCentsHeader), c.cents);
    }
}

// An id given by the caller makes the header irrelevant: even a malformed or absent one is then
// accepted. Without it the header must hold a UUID, possibly padded with spaces.
TEST(ReadPdfResponse, ReportIdHeaderForms) {
    // The same id as kReportId in capitals, to show that the case does not matter.
    const std::string upper = "0D3F7A52-9C1B-4E2A-8B6D-5F4E3C2B1A09";
    struct Case {
        std::optional<std::string> header;
        bool caller_gives_id;
        bool usable;
    };
    const std::vector<Case> cases = {
        {kReportId, false, true},
        {std::string("  ") + kReportId + " ", false, true},
        {upper, false, true},
        {"0d3f7a529c1b4e2a8b6d5f4e3c2b1a09", false, true},
        {std::string(kReportId) + "\xC3\xA9", false, false},
        {"not-a-uuid", false, false},
        {"", false, false},
        {std::nullopt, false, false},
        {"not-a-uuid", true, true},
        {std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(missing)") + (c.caller_gives_id ? " with caller id" : ""));
        std::vector<HttpHeader> headers;
        if (c.header) headers.push_back({"x-sormavine-report-id", *c.header});
        std::optional<Uuid> given;
        if (c.caller_gives_id) given = Uuid::parse(kReportId);
        // The last argument is a function that makes the error, so each caller decides what a bad
        // reply means to the user.
        auto download = read_pdf_response(response_with(headers), given, report_issued_but_unavailable_error);
        if (c.usable) {
            ASSERT_TRUE(download.has_value());
            // Capitals, padding and missing hyphens all have to come out in the one canonical
            // form.
            EXPECT_EQ(download->report_id.to_string(), kReportId);
        } else {
            ASSERT_FALSE(download.has_value());
            // A missing header and an unreadable one lead to the same error.
            EXPECT_EQ(download.error(), report_issued_but_unavailable_error());
        }
    }
}

// The body must begin with the five bytes %PDF- exactly. A leading space, lower case or a
// signature further inside is refused, and so is %PDF without its hyphen.
TEST(ReadPdfResponse, SignatureEdgeCases) {
    // A valid id in every case leaves the body as the only reason for a refusal.
    const std::vector<HttpHeader> id = {{"x-sormavine-report-id", kReportId}};
    for (const auto& [body, accepted] : std::vector<std::pair<std::string, bool>>{
             {"%PDF-", true},
             {"%PDF-1.7\n...", true},
             {"%PDF", false},
             {"", false},
             {" %PDF-1.7", false},
             {"%pdf-1.7", false},
             {"<html>%PDF-</html>", false},
         }) {
        SCOPED_TRACE(body);
        auto download = read_pdf_response(response_with(id, body), std::nullopt, report_copy_unavailable_error);
        ASSERT_EQ(download.has_value(), accepted);
        if (accepted) {
            // The signature is only looked at, not removed: the whole body is handed on.
            EXPECT_EQ(std::string(download->bytes.begin(), download->bytes.end()), body);
        } else {
            EXPECT_EQ(download.error(), report_copy_unavailable_error());
        }
    }
}

// The two errors give opposite advice. After issuing, the user is told not to generate again,
// since the report may have been charged; for a stored copy, trying again costs nothing. Passing
// the wrong one to read_pdf_response would mislead the user about money, so codes and texts are
// fixed word for word.
TEST(ReadPdfResponse, CallerErrorsAreTheirOwn) {
    EXPECT_EQ(report_issued_but_unavailable_error(),
              CommandError::make("report_issued_but_unavailable",
                                 "O laudo foi emitido e pode ter sido cobrado, mas o PDF não pôde ser aberto. Não "
                                 "gere novamente: recupere a cópia no Histórico."));
    EXPECT_EQ(report_copy_unavailable_error(),
              CommandError::make("report_copy_unavailable",
                                 "Não foi possível abrir esta cópia agora. Tente novamente; o laudo continua "
                                 "guardado e a reentrega não gera cobrança."));
}

// Sizes against the real client and the fake: the announced length, the
// bytes counted while reading, and a transfer that breaks off.
class PdfDownloadSizes : public test::CommandHarness {
public:
    // 32 MiB replies: limits that hold on a loaded machine.
    PdfDownloadSizes()
        : CommandHarness({.client = ApiClientOptions{.limits = HttpLimits{.connect = 5s, .read_idle = 10s, .total = 60s}}}) {}

    // Registers the reply for the exact path that the client will request and then performs the
    // download, so the reply must be complete, cuts and chunking included, before this call.
    Result<ReportPdfHandle> fetch(FakeReply reply) {
        service.reply("GET", std::string("reports/") + kReportId + "/pdf", std::move(reply));
        return fetch_report_pdf(*state->api, state->pdf_store, *Uuid::parse(kReportId));
    }
};

// The limit is inclusive: a body of exactly kReportPdfLimit bytes is still stored.
TEST_F(PdfDownloadSizes, AnnouncedLengthAtTheLimitIsRead) {
    auto stored = fetch(pdf_reply(pdf_of_size(kReportPdfLimit)));
    ASSERT_TRUE(stored.has_value()) << stored.error().code;
    // The size is read from the store through the handle, which shows that the whole body arrived
    // there.
    EXPECT_EQ((*state->pdf_store.get(stored->handle))->size(), kReportPdfLimit);
}

TEST_F(PdfDownloadSizes, AnnouncedLengthOverTheLimitIsRefusedBeforeTheBody) {
    // The fake announces the length and then closes the connection without
    // sending any of the body. A client that went on to read the body would
    // meet the cut and report a network error instead of the refusal.
    FakeReply reply = pdf_reply(pdf_of_size(kReportPdfLimit + 1));
    reply.cut_after = 0;
    auto stored = fetch(reply);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error(), report_copy_unavailable_error());
}

// A chunked reply announces no total length, so the limit can act only on the bytes counted as
// they arrive.
TEST_F(PdfDownloadSizes, ChunkedBodiesAreCountedWhileRead) {
    // The two sizes lie on either side of the limit, one byte apart, to catch a comparison that is
    // off by one.
    for (std::size_t size : {kReportPdfLimit, kReportPdfLimit + 1}) {
        SCOPED_TRACE(size);
        FakeReply reply = pdf_reply(pdf_of_size(size));
        // Chunks of 1 MiB, so the limit is reached by adding up many chunks and not within a
        // single one.
        reply.chunked = 1 << 20;
        auto stored = fetch(reply);
        if (size <= kReportPdfLimit) {
            ASSERT_TRUE(stored.has_value()) << stored.error().code;
            EXPECT_EQ((*state->pdf_store.get(stored->handle))->size(), size);
        } else {
            ASSERT_FALSE(stored.has_value());
            // The same error as for an announced length that is too large, so the user sees no
            // difference between the two forms.
            EXPECT_EQ(stored.error(), report_copy_unavailable_error());
        }
    }
}

TEST_F(PdfDownloadSizes, ConnectionCutMidBodyIsANetworkError) {
    // The two forms reveal a cut differently: one falls short of its announced length, the other
    // lacks its closing chunk.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        FakeReply reply = pdf_reply(pdf_of_size(100000));
        // Far below the size limit, so a refusal for size cannot be the cause of the error.
        reply.cut_after = 5000;
        if (chunked) reply.chunked = 1000;
        auto stored = fetch(reply);
        ASSERT_FALSE(stored.has_value());
        // The reply itself was not at fault, so the user is told to check the network and does not
        // get the error for an unavailable copy.
        EXPECT_EQ(stored.error(), CommandError::make("network_error",
                                                     "Não foi possível conectar ao Sormavine. Verifique sua rede e "
                                                     "tente novamente."));
    }
}

}  // namespace
}  // namespace sormavine
