// The dictation socket's TLS refuses a certificate no public authority
// signed: a self-signed server on loopback never sees the upgrade.
#include <gtest/gtest.h>

#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "api/dictation/dictation_connection.h"

namespace sormavine::test {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Builds a throwaway identity in memory, so the test needs no key or certificate files. It must
// stay in scope until the test is done with it, since its destructor frees both handles.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // X.509 versions count from zero, so 2 means v3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // The validity runs from an hour ago to an hour ahead, so the dates give no reason to
        // refuse the certificate; only its issuer does.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        // Issuer equal to subject, signed with its own key, is what makes it self-signed. Signing
        // comes last because the signature covers the fields set above.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST(DictationTls, SelfSignedCertificateFailsTheConnection) {
    SelfSigned identity;
    ASSERT_NE(identity.key, nullptr);
    ssl::context server_context(ssl::context::tls_server);
    ASSERT_EQ(SSL_CTX_use_certificate(server_context.native_handle(), identity.cert), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey(server_context.native_handle(), identity.key), 1);

    asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor already listens here, so the client
    // may connect before the thread reaches accept.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto port = acceptor.local_endpoint().port();
    std::atomic<bool> handshake_done{false};
    std::atomic<bool> accepted{false};
    std::thread server([&] {
        boost::system::error_code ec;
        ssl::stream<tcp::socket> stream(io, server_context);
        acceptor.accept(stream.next_layer(), ec);
        if (ec) return;
        accepted = true;
        stream.handshake(ssl::stream_base::server, ec);
        handshake_done = !ec;
    });

    DictationTarget target;
    target.tls = true;
    target.host = "127.0.0.1";
    target.port = port;
    target.host_header = "127.0.0.1:" + std::to_string(port);
    target.target = "/v1/me/dictation";
    target.authorization = "Bearer secret";
    DictationSettings settings;
    settings.timings.connect = 5s;
    auto control = std::make_shared<ControlWatch>();
    auto started = std::chrono::steady_clock::now();
    auto result = open_dictation(target, {.send = [](const Json&) { return true; }}, std::nullopt, control, settings);
    // Joined before the first assertion that can return early: destroying a joinable thread would
    // terminate the whole run.
    server.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "dictation_failed");
    // Proves the failure came after TCP connected, not from a refused connection.
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(handshake_done);
    // Refused by the check, not by the time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

}  // namespace
}  // namespace sormavine::test
