/*
 * Sends requests for stored PDFs through serve_pdf_scheme and checks status, headers and body of
 * each answer. A fixture stores one document and builds a request that is accepted as it stands;
 * the tests then alter the address, caller, method or origin. Two helpers describe the possible
 * answers: the PDF itself, or a short plain text for 403 and 404. Later tests cover the order of
 * the checks and a store that fails.
 */
#include "pdf/pdf_scheme.h"

#include <gtest/gtest.h>

#include "pdf_test_support.h"

namespace sormavine {
namespace {

using test::pdf_download;
using test::text_of;

constexpr const char* kDocument = "%PDF-1.7 scheme body";
const std::vector<std::string> kAppOrigins = {"sormavine://localhost", "http://sormavine.localhost"};

// Each test makes its own fixture, so an insert, discard or eviction in one test cannot affect
// another.
struct SchemeFixture {
    PdfStore store;
    Uuid handle;
    std::string hyphenated;

    SchemeFixture() {
        // The handle comes from the store and is what addresses must carry.
        handle = store.insert(pdf_download("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d", kDocument))->handle;
        hyphenated = handle.to_string();
    }

    // The dev origin is switched off explicitly because its default depends on the build, and
    // results must not vary with that. No origin is set, which counts as an accepted caller.
    PdfSchemeRequest request(std::string uri) const {
        PdfSchemeRequest request;
        request.window_label = "main";
        request.method = "GET";
        request.uri = std::move(uri);
        request.app_origins = kAppOrigins;
        request.allow_dev_origin = false;
        return request;
    }
};

// Pass the origin the request carried, or nullopt if it had none. The ASSERT lines leave only this
// helper, so the calling test goes on after a failure.
void expect_pdf(const PdfSchemeResponse& response, std::optional<std::string> allow_origin) {
    ASSERT_EQ(response.status, 200);
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/pdf"},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
    };
    if (allow_origin) headers.emplace_back("Access-Control-Allow-Origin", *allow_origin);
    // Headers are compared as an ordered list, so an extra, missing or moved header fails.
    EXPECT_EQ(response.headers, headers);
    ASSERT_TRUE(response.body);
    EXPECT_EQ(text_of(*response.body), kDocument);
}

// The exact comparison also proves that a refusal carries no Access-Control-Allow-Origin, even
// when the request named an origin.
void expect_text(const PdfSchemeResponse& response, std::uint16_t status, std::string_view text) {
    EXPECT_EQ(response.status, status);
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "text/plain"},
                                                                 {"Cache-Control", "no-store"}};
    EXPECT_EQ(response.headers, headers);
    ASSERT_TRUE(response.body);
    EXPECT_EQ(text_of(*response.body), text);
}

std::string upper(std::string text) {
    // The cast matters because std::toupper is undefined for negative values other than EOF, and
    // char may be signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string plain_digits(std::string text) {
    std::erase(text, '-');
    return text;
}

TEST(PdfScheme, ServesTheStoredBufferItselfNotACopy) {
    SchemeFixture f;
    auto stored = f.store.get(f.handle);
    ASSERT_TRUE(stored.has_value());
    auto response = serve_pdf_scheme(f.store, f.request("sormavine-pdf://localhost/" + f.hyphenated));
    expect_pdf(response, std::nullopt);
    // Equal addresses show that the response shares the stored buffer; equal content alone would
    // also pass for a copy.
    EXPECT_EQ(response.body.get(), stored->get());
}

TEST(PdfScheme, AddressFormsThatReachTheDocument) {
    SchemeFixture f;
    const std::string& h = f.hyphenated;
    // The query, the fragment, one closing slash and a doubled leading slash do not hinder the
    // lookup, and the host is not compared. The handle may be in capitals, without hyphens, in
    // braces or behind "urn:uuid:".
    for (const std::string& uri : {
             "sormavine-pdf://localhost/" + h,
             "sormavine-pdf://localhost/" + h + "/",
             "sormavine-pdf://localhost//" + h,
             "sormavine-pdf://localhost/" + h + "?page=2",
             "sormavine-pdf://localhost/" + h + "#page=2",
             "sormavine-pdf://localhost/" + upper(h),
             "sormavine-pdf://localhost/" + plain_digits(h),
             "sormavine-pdf://localhost/{" + h + "}",
             "sormavine-pdf://localhost/urn:uuid:" + h,
             "sormavine-pdf://elsewhere.example/" + h,
         }) {
        SCOPED_TRACE(uri);
        expect_pdf(serve_pdf_scheme(f.store, f.request(uri)), std::nullopt);
    }
}

TEST(PdfScheme, AddressesThatFindNothing) {
    SchemeFixture f;
    // This is a second document with the same argument as the fixture's. Once discarded, its
    // handle is well formed but no longer known, like the random one in the list.
    auto discarded = f.store.insert(pdf_download("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"))->handle;
    ASSERT_TRUE(f.store.discard(discarded));
    // An empty path, a malformed handle and an unknown one all get the same answer. A further path
    // segment or an escaped space before a valid handle is also enough to miss it.
    for (const std::string& uri : {
             std::string("sormavine-pdf://localhost/"),
             std::string("sormavine-pdf://localhost"),
             std::string("sormavine-pdf://localhost/not-a-handle"),
             "sormavine-pdf://localhost/" + f.hyphenated + "/extra",
             "sormavine-pdf://localhost/%20" + f.hyphenated,
             "sormavine-pdf://localhost/" + Uuid::new_v4().to_string(),
             "sormavine-pdf://localhost/" + discarded.to_string(),
         }) {
        SCOPED_TRACE(uri);
        expect_text(serve_pdf_scheme(f.store, f.request(uri)), 404, "not found");
    }
}

TEST(PdfScheme, EvictedHandleIsNotFound) {
    SchemeFixture f;
    // The fixture's document is the oldest, and by the fourth further insert it has been dropped
    // to make room.
    for (int i = 0; i < 4; ++i) f.store.insert(pdf_download("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"));
    expect_text(serve_pdf_scheme(f.store, f.request("sormavine-pdf://localhost/" + f.hyphenated)), 404, "not found");
}

TEST(PdfScheme, OriginsAndCallers) {
    SchemeFixture f;
    struct Case {
        const char* name;
        std::string label;
        std::string method;
        std::optional<std::string> origin;
        bool dev_build;
        bool served;
    };
    // Origins must match byte for byte: another letter case or a closing slash is refused. An
    // absent origin passes while an empty one does not, and "null" passes only in lower case. The
    // dev origin depends on the flag alone. OPTIONS is refused even from the app's own origin,
    // since GET is the only method served.
    const std::vector<Case> cases = {
        {"no origin", "main", "GET", std::nullopt, false, true},
        {"opaque origin", "main", "GET", "null", false, true},
        {"own scheme origin", "main", "GET", "sormavine://localhost", false, true},
        {"own http origin", "main", "GET", "http://sormavine.localhost", false, true},
        {"dev origin in a dev build", "main", "GET", "http://127.0.0.1:1420", true, true},
        {"dev origin in another build", "main", "GET", "http://127.0.0.1:1420", false, false},
        {"letter case differs", "main", "GET", "SORMAVINE://localhost", false, false},
        {"null in capitals", "main", "GET", "NULL", false, false},
        {"trailing slash", "main", "GET", "sormavine://localhost/", false, false},
        {"empty origin", "main", "GET", "", false, false},
        {"byte above ascii", "main", "GET", "sormavine://localhost\xC3\xA9", false, false},
        {"foreign site", "main", "GET", "https://example.com", false, false},
        {"other window", "preview", "GET", std::nullopt, false, false},
        {"label differs in case", "Main", "GET", std::nullopt, false, false},
        {"head", "main", "HEAD", std::nullopt, false, false},
        {"preflight", "main", "OPTIONS", "sormavine://localhost", false, false},
        {"post", "main", "POST", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = f.request("sormavine-pdf://localhost/" + f.hyphenated);
        request.window_label = c.label;
        request.method = c.method;
        request.origin = c.origin;
        request.allow_dev_origin = c.dev_build;
        auto response = serve_pdf_scheme(f.store, request);
        if (c.served) {
            // The accepted origin is echoed back unchanged, including "null". Without an origin
            // the header is left out.
            expect_pdf(response, c.origin);
        } else {
            expect_text(response, 403, "forbidden");
        }
    }
}

TEST(PdfScheme, ForbiddenBeforeNotFound) {
    SchemeFixture f;
    // With GET this address gives 404, as tested above. Getting 403 for HEAD shows that the caller
    // is checked before the lookup, so a refused request does not reveal whether a document
    // exists.
    auto request = f.request("sormavine-pdf://localhost/");
    request.method = "HEAD";
    expect_text(serve_pdf_scheme(f.store, request), 403, "forbidden");
}

TEST(PdfScheme, DevOriginFollowsTheBuild) {
    PdfSchemeRequest request;
    // Uses a default request, not the fixture's, which overrides this field.
    EXPECT_EQ(request.allow_dev_origin, SORMAVINE_DEV_SERVER != 0);
}

TEST(PdfScheme, BrokenStoreAnswersNotFound) {
    bool fail = false;
    // The store runs this callback during its operations. It captures the flag by reference, so
    // the insert works while the flag is false and later calls fail once it is true.
    PdfStore store([&] {
        if (fail) throw std::runtime_error("broken");
    });
    auto handle = store.insert(pdf_download("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"))->handle;
    fail = true;
    // Confirms that the store is really failing before the request is made; otherwise the 404
    // below would prove nothing.
    ASSERT_FALSE(store.discard(handle));
    PdfSchemeRequest request;
    request.window_label = "main";
    request.method = "GET";
    request.uri = "sormavine-pdf://localhost/" + handle.to_string();
    // The exception must not escape from serve_pdf_scheme: the caller sees the same 404 as for an
    // unknown handle. The app origins can stay empty because the request names no origin.
    expect_text(serve_pdf_scheme(store, request), 404, "not found");
}

}  // namespace
}  // namespace sormavine
