// Which base URLs the client accepts and how request paths join them.
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/url.h"
#include "fake_service/memory_store.h"

namespace sormavine {
namespace {

constexpr const char* kAddress = "Endereço do servidor inválido.";
constexpr const char* kHttps = "O servidor remoto precisa usar HTTPS.";

struct BaseCase {
    const char* input;
    const char* expected;  // the base URL kept, or nullptr
    const char* message;   // the refusal, when refused
};

TEST(ApiBaseUrl, AcceptsHttpsAndLoopbackHttpOnly) {
    const BaseCase cases[] = {
        {"https://api.example.com/v1?x=1#frag", "https://api.example.com/v1/", nullptr},
        {"https://api.example.com", "https://api.example.com/", nullptr},
        {"https://API.Example.COM:443/a/b/", "https://api.example.com/a/b/", nullptr},
        {"https://api.example.com:8443/x", "https://api.example.com:8443/x/", nullptr},
        {"http://localhost:8080", "http://localhost:8080/", nullptr},
        {"http://LOCALHOST/api", "http://localhost/api/", nullptr},
        {"http://127.0.0.1/api", "http://127.0.0.1/api/", nullptr},
        {"http://[::1]:9000", "http://[::1]:9000/", nullptr},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/", nullptr},
        {"http://192.168.0.10/", nullptr, kHttps},
        {"http://127.0.0.2/", nullptr, kHttps},
        {"http://localhost./", nullptr, kHttps},
        {"http://example.com/", nullptr, kHttps},
        {"ftp://example.com/", nullptr, kHttps},
        {"wss://example.com/", nullptr, kHttps},
        {"mailto:someone@example.com", nullptr, kHttps},
        {"not a url", nullptr, kAddress},
        {"/relative/only", nullptr, kAddress},
        {"", nullptr, kAddress},
        {"https://", nullptr, kAddress},
        {"https://user:secret@example.com/", nullptr, kAddress},
        {"https://example.com:99999/", nullptr, kAddress},
        {"http://0x7f.0.0.1/", nullptr, kAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto client = ApiClient::create(c.input, std::make_shared<test::MemoryStore>());
        if (c.expected) {
            ASSERT_TRUE(client.has_value()) << client.error().message;
            EXPECT_EQ((*client)->base_url().serialize(), c.expected);
        } else {
            ASSERT_FALSE(client.has_value());
            EXPECT_EQ(client.error(), CommandError::make("invalid_configuration", c.message));
        }
    }
}

struct JoinCase {
    const char* base;
    const char* path;
    const char* expected;  // nullptr: refused
};

TEST(ApiUrl, DropsLeadingSlashesAndStaysBelowTheBase) {
    const JoinCase cases[] = {
        {"https://h.com/v1", "me", "https://h.com/v1/me"},
        {"https://h.com/v1", "/me", "https://h.com/v1/me"},
        {"https://h.com/v1", "///me", "https://h.com/v1/me"},
        {"https://h.com/v1/", "me/clinics", "https://h.com/v1/me/clinics"},
        {"https://h.com", "me", "https://h.com/me"},
        {"https://h.com/v1/", "me/patients?search=Jo%C3%A3o&limit=5", "https://h.com/v1/me/patients?search=Jo%C3%A3o&limit=5"},
        {"https://h.com/v1/", "reports/1/revision?include_clinic=true", "https://h.com/v1/reports/1/revision?include_clinic=true"},
        {"https://h.com/v1/", "me?x=a b", "https://h.com/v1/me?x=a%20b"},
        {"https://h.com/v1/", "a b/ç", "https://h.com/v1/a%20b/%C3%A7"},
        {"https://h.com/v1/", "", "https://h.com/v1/"},
        {"https://h.com/v1/", "me/./x/../y", "https://h.com/v1/me/y"},
        {"https://h.com/v1/", "../admin", nullptr},
        {"https://h.com/v1/", "me/../../admin", nullptr},
        {"https://h.com/v1/", "%2e%2e/admin", nullptr},
        {"https://h.com/v1/", "https://evil.com/v1/me", nullptr},
        {"https://h.com/v1/", "//evil.com/v1/me", "https://h.com/v1/evil.com/v1/me"},
        {"https://h.com/v1/", "\\\\evil.com/v1/me", nullptr},
        {"https://h.com/v1/", "javascript:alert(1)", nullptr},
        {"https://h.com/v1/", "https://h.com/v1/me", "https://h.com/v1/me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        auto client = ApiClient::create(c.base, std::make_shared<test::MemoryStore>());
        ASSERT_TRUE(client.has_value());
        auto url = (*client)->api_url(c.path);
        if (c.expected) {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(*url, c.expected);
        } else {
            ASSERT_FALSE(url.has_value());
            EXPECT_EQ(url.error(), CommandError::make("invalid_configuration", kAddress));
        }
    }
}

TEST(ApiUrl, PathSegmentsFromThePageCannotChangeTheResource) {
    EXPECT_EQ(path_segment("obstetrica_1tri").value(), "obstetrica_1tri");
    EXPECT_EQ(path_segment("a/b?c#d").value(), "a%2Fb%3Fc%23d");
    EXPECT_EQ(path_segment("ç %").value(), "%C3%A7%20%25");
    EXPECT_EQ(path_segment("%2e%2e").value(), "%252e%252e");
    for (const char* bad : {"", ".", ".."}) {
        EXPECT_EQ(path_segment(bad).error().code, "invalid_request") << bad;
    }
    EXPECT_EQ(form_urlencode({{"search", "João Silva"}, {"a&b", "1=2"}}), "search=Jo%C3%A3o+Silva&a%26b=1%3D2");
}

TEST(ApiUrl, BearerValueIsThePrefixAndTheTokenUnchanged) {
    EXPECT_EQ(bearer_value(""), "Bearer ");
    EXPECT_EQ(bearer_value("abc.def"), "Bearer abc.def");
}

}  // namespace
}  // namespace sormavine
