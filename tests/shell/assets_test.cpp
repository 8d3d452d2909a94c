/*
 * Follows a request path to an embedded file and on to the response the page receives. Path
 * lookup, content types and decompression are checked against a small table compressed on the
 * spot, so the expected results do not depend on the page build. The response checks use the table
 * built into the program, with an empty one for the refusal. The last test stands apart and pins
 * the application's identity and window settings.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <list>

#include "app/configuration.h"
#include "shell/app_scheme.h"
#include "shell/embedded_assets.h"

namespace sormavine {
namespace {

// A small table compressed the way the build does it.
class Table {
public:
    void add(std::string path, const std::string& plain) {
        // This bound holds for quality 2 and above, which the 5 used below satisfies. size goes in
        // as the buffer's capacity and comes back as the number of bytes written, hence the resize
        // that follows.
        std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
        std::vector<unsigned char> out(size);
        EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                          reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
        out.resize(size);
        paths_.push_back(std::move(path));
        blobs_.push_back(std::move(out));
        // Built from the stored elements, since the parameter and the local buffer have already
        // been moved from.
        entries_.push_back(EmbeddedAsset{paths_.back(), blobs_.back()});
    }
    // Take the span after the last add(): a further one may reallocate entries_ and leave the span
    // dangling. The table must also outlive it.
    std::span<const EmbeddedAsset> span() const { return entries_; }

private:
    // Lists, because growing one never relocates its elements, so anything an entry refers to
    // stays where it is. A vector could move short strings and break such references.
    std::list<std::string> paths_;
    std::list<std::vector<unsigned char>> blobs_;
    std::vector<EmbeddedAsset> entries_;
};

TEST(ServeAsset, LookupOrderAndContentTypes) {
    Table t;
    t.add("/index.html", "<!doctype html><p>page</p>");
    t.add("/about.html", "<p>about</p>");
    t.add("/docs/index.html", "<p>docs</p>");
    t.add("/assets/index-AbC_-123.js", "export {}");
    t.add("/assets/pdf.worker.min-x.mjs", "self.onmessage=()=>{}");
    t.add("/assets/index-x.css", "body{}");
    t.add("/assets/logo-x.svg", "<svg/>");
    // The explicit length keeps the zero byte: built from the literal alone, the string would stop
    // after "wOF2", at 4 bytes instead of 6.
    t.add("/assets/inter-latin-x.woff2", std::string("wOF2\0\1", 6));
    t.add("/report-schema.json", "{}");

    struct Case {
        const char* request;
        const char* served;
        const char* type;
        bool page;
    };
    // Extensionless requests show the order of the lookup: "/about" finds about.html, "/docs" has
    // no docs.html here and gets docs/index.html, and "/unknown/route" matches nothing and falls
    // back to the main page. The last column is true just for the HTML results.
    const Case cases[] = {
        {"/index.html", "/index.html", "text/html; charset=utf-8", true},
        {"/", "/index.html", "text/html; charset=utf-8", true},
        {"/about", "/about.html", "text/html; charset=utf-8", true},
        {"/docs", "/docs/index.html", "text/html; charset=utf-8", true},
        {"/unknown/route", "/index.html", "text/html; charset=utf-8", true},
        {"/INDEX.HTML", "/index.html", "text/html; charset=utf-8", true},
        {"/assets/index-AbC_-123.js", "/assets/index-AbC_-123.js", "text/javascript; charset=utf-8", false},
        {"/assets/pdf.worker.min-x.mjs", "/assets/pdf.worker.min-x.mjs", "text/javascript; charset=utf-8", false},
        {"/assets/index-x.css", "/assets/index-x.css", "text/css; charset=utf-8", false},
        {"/assets/logo-x.svg", "/assets/logo-x.svg", "image/svg+xml", false},
        {"/assets/inter-latin-x.woff2", "/assets/inter-latin-x.woff2", "font/woff2", false},
        {"/report-schema.json", "/report-schema.json", "application/json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto served = serve_asset(c.request, t.span());
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->path, c.served);
        EXPECT_EQ(served->content_type, c.type);
        EXPECT_EQ(served->is_page, c.page);
    }
    // Equality with the plain bytes shows that the body is decompressed and not cut at the zero
    // byte.
    EXPECT_EQ(serve_asset("/assets/inter-latin-x.woff2", t.span())->body, std::string("wOF2\0\1", 6));
}

TEST(ServeAsset, DamagedEntryIsNotServedAndEmptyTableFindsNothing) {
    // These bytes do not decode as Brotli, so an entry whose path matches must still come back as
    // nothing.
    const unsigned char junk[] = {0xFF, 0xFF, 0xFF, 0x00, 0x12};
    EmbeddedAsset damaged{"/index.html", junk};
    EXPECT_FALSE(lookup_asset("/index.html", std::span<const EmbeddedAsset>(&damaged, 1)).has_value());
    EXPECT_FALSE(serve_asset("/", std::span<const EmbeddedAsset>()).has_value());
    // The same empty result, one layer up, turns into a 404 response.
    auto response = serve_app_request("/", std::span<const EmbeddedAsset>(), kContentSecurityPolicy);
    EXPECT_EQ(response.status, 404);
}

TEST(AppScheme, EveryResponseCarriesThePolicyHeader) {
    auto page = serve_app_request("/", embedded_asset_table(), kContentSecurityPolicy);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<div id=\"app\"></div>"), std::string::npos);
    bool has_policy = false;
    for (const auto& [name, value] : page.headers) {
        if (name == "Content-Security-Policy") {
            has_policy = true;
            EXPECT_EQ(value, kContentSecurityPolicy);
        }
    }
    EXPECT_TRUE(has_policy);

    // A response without the header gives an empty string, so its absence shows up as a mismatch
    // with the policy.
    auto policy_of = [](const SchemeResponse& response) {
        std::string policy;
        for (const auto& [name, value] : response.headers) {
            if (name == "Content-Security-Policy") policy = value;
        }
        return policy;
    };
    bool saw_worker = false;
    for (const auto& asset : embedded_asset_table()) {
        auto served = serve_app_request(asset.path, embedded_asset_table(), kContentSecurityPolicy);
        // "x.mjs" does not end in ".js", so module files skip this check; their type is covered by
        // the small table above.
        if (asset.path.ends_with(".js")) {
            EXPECT_EQ(served.content_type, "text/javascript; charset=utf-8");
        }
        // Stays true once set. The check after the loop also fails on an empty table, where the
        // loop would otherwise pass without testing anything.
        saw_worker = saw_worker || asset.path.find("worker") != std::string_view::npos;
        EXPECT_EQ(policy_of(served), kContentSecurityPolicy) << asset.path;
    }
    EXPECT_TRUE(saw_worker) << "the PDF renderer's worker is one of the served files";
    // An empty table serves nothing: the refusal carries the policy too.
    auto missing = serve_app_request("/index.html", {}, kContentSecurityPolicy);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(policy_of(missing), kContentSecurityPolicy);
}

TEST(AppContext, MainWindowSettings) {
    AppContext context = build_app_context();
    EXPECT_EQ(context.config.identifier, "com.sormavine.desktop");
    EXPECT_EQ(context.config.version, "0.1.0");
    // Fatal, because windows[0] is read next.
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& w = context.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Sormavine");
    EXPECT_EQ(w.page, "index.html");
    // Compared in the order width, height, minimum width, minimum height: the window opens at 1280
    // by 800 and its lower limit is 1024 by 640.
    EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(1280, 800, 1024, 640));
    EXPECT_TRUE(w.light_theme);
}

}  // namespace
}  // namespace sormavine
