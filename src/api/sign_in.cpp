/*
 * Opens sessions by one-time code or by CRM registration. Each request goes through post_sign_in,
 * which sends a ready-made JSON text without a bearer token. request_code yields only a challenge;
 * verify_whatsapp_code and login_crm read a session reply and hand it to establish_session. That
 * last step stores the refresh token, sets the access token on the ApiClient and returns a view
 * that carries neither.
 */
#include "api/sign_in.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "error/messages.h"
#include "util/gobject_ptr.h"
#include "util/text.h"

namespace sormavine {

namespace {

constexpr ErrorKind kIncompleteLogin{"bad_request", "Informe CRM, UF e código de acesso completos."};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Full Unicode upper case (one letter may become several). ASCII is mapped
// here so that no locale's special rule for "i" applies.
std::string to_upper_full(std::string_view text) {
    // The cast matters where char is signed: a UTF-8 byte of 0x80 or more would be negative there
    // and pass for ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    // GLib returns a newly allocated string, held here by GCharPtr. Should it be null, the text
    // goes on unchanged.
    GCharPtr upper(g_utf8_strup(text.data(), static_cast<gssize>(text.size())));
    return upper ? std::string(upper.get()) : std::string(text);
}

// No bearer token, no refresh, one attempt. The body is written here so that
// a record keeps its member order.
Result<HttpResponse> post_sign_in(ApiClient& api, std::string_view path, const std::string& body,
                                  std::optional<std::chrono::milliseconds> limit) {
    return api.send({.method = HttpMethod::Post,
                     .path = path,
                     .auth = Auth::None,
                     .body = TextBody{.text = body},
                     .total_limit = limit});
}

std::string json_text(const OrderedJson& value) {
    // Compact output with non-ASCII text kept as it is. The replace handler writes U+FFFD for
    // invalid UTF-8, where the default handler would throw.
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

Result<WhatsAppChallenge> request_code(ApiClient& api, CodeChannel channel, const WhatsAppCodeInput& input) {
    const char* path = channel == CodeChannel::Sms ? "auth/sms/request" : "auth/whatsapp/request";
    auto response = post_sign_in(api, path, json_text(input.request_body()), api.options().short_request_limit);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!response->is_success()) return std::unexpected(error_from_response(*response));
    // The read is capped, and any failure of it is reported as an invalid server response, the
    // same error that an undecodable body gets.
    auto body = response->read_body(api.options().json_body_cap);
    if (!body) return fail(errors::kInvalidServerResponse);
    return decode_whatsapp_challenge(*body);
}

Result<SessionView> verify_whatsapp_code(ApiClient& api, const WhatsAppVerification& verification) {
    auto response =
        post_sign_in(api, "auth/whatsapp/verify", json_text(verification.request_body()),
                                 api.options().short_request_limit);
    if (!response) return std::unexpected(std::move(response.error()));
    auto wire = read_session_response(*response);
    if (!wire) return std::unexpected(std::move(wire.error()));
    return establish_session(api, *wire);
}

bool validate_login_input(const LoginInput& input) {
    auto crm = trim_unicode_whitespace(input.crm);
    // The emptiness test is needed because all_of is true for an empty range.
    if (crm.empty() || crm.size() > 7 || !std::all_of(crm.begin(), crm.end(), is_ascii_digit)) return false;
    if (trim_unicode_whitespace(input.crm_uf).size() != 2) return false;
    // Only letters and digits count towards the eight, so "AB12-CD34" passes: eight of its nine
    // characters are counted and the hyphen is not.
    return std::count_if(input.access_code.begin(), input.access_code.end(), is_ascii_alnum) == 8;
}

Json login_crm_body(const LoginInput& input) {
    std::string access_code;
    std::copy_if(input.access_code.begin(), input.access_code.end(), std::back_inserter(access_code),
                 [](char c) { return c != '-'; });
    Json body = Json::object();
    body["access_code"] = std::move(access_code);
    body["crm"] = input.crm;
    body["crm_uf"] = to_upper_full(trim_unicode_whitespace(input.crm_uf));
    return body;
}

Result<SessionView> login_crm(ApiClient& api, const LoginInput& input) {
    // An incomplete input ends here, before any request is made.
    if (!validate_login_input(input)) return fail(kIncompleteLogin);
    auto response = post_sign_in(api, "auth/login-crm", dump_json(login_crm_body(input)), std::nullopt);
    if (!response) return std::unexpected(std::move(response.error()));
    auto wire = read_session_response(*response);
    if (!wire) return std::unexpected(std::move(wire.error()));
    return establish_session(api, *wire);
}

Result<SessionView> establish_session(ApiClient& api, const SessionWire& wire) {
    // Saving comes before set_access_token, so a failed save leaves the client's access token as
    // it was.
    if (auto saved = api.save_refresh_token(wire.refresh_token); !saved) {
        // The service has just opened a session that nothing here can keep.
        (void)api.revoke_session(wire.refresh_token);
        return std::unexpected(std::move(saved.error()));
    }
    api.set_access_token(wire.access_token);
    return SessionView::of(wire);
}

}  // namespace sormavine
