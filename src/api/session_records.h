#pragma once
// The records that a sign-in and a session carry between the service, the
// native side and the page. Service replies are decoded strictly; records
// written for the page or the service keep a fixed member order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/command_error.h"
#include "util/record.h"
#include "util/uuid.h"

namespace sormavine {

using OrderedJson = nlohmann::ordered_json;

// The physician as the service describes it.
struct UserView {
    std::string id;
    std::optional<std::string> full_name;
    std::optional<std::string> crm;
    std::optional<std::string> crm_uf;
    std::optional<std::string> rqe;
    std::optional<std::string> specialty;
    std::string role;
};

// The service's session reply. Holds both tokens: never written anywhere.
struct SessionWire {
    std::string access_token;
    std::string refresh_token;
    std::int64_t expires_in_seconds = 0;
    bool needs_onboarding = false;
    UserView user;
};

// A whole 2xx body as a SessionWire; any decode failure is
// invalid_server_response, without detail.
Result<SessionWire> decode_session_wire(std::string_view body);

// The session as the page receives it: no tokens.
struct SessionView {
    UserView user;
    bool needs_onboarding = false;
    std::int64_t expires_in_seconds = 0;

    static SessionView of(const SessionWire& wire);
    // {user {id, fullName, crm, crmUf, rqe, specialty, role}, needsOnboarding,
    // expiresInSeconds}; absent texts written as null.
    OrderedJson to_json() const;
};

// The service's reply to a code request, written anew for the page.
struct WhatsAppChallenge {
    Uuid challenge_id;
    std::uint32_t expires_in_seconds = 0;
    std::uint32_t resend_after_seconds = 0;
    std::string phone_hint;

    // {challenge_id, expires_in_seconds, resend_after_seconds, phone_hint}.
    OrderedJson to_json() const;
};

Result<WhatsAppChallenge> decode_whatsapp_challenge(std::string_view body);

// The page's input of a code request.
struct WhatsAppCodeInput {
    std::string purpose;
    std::optional<std::string> full_name;
    std::optional<std::string> crm;
    std::optional<std::string> crm_uf;
    std::string phone_e164;

    static constexpr std::string_view kRecord = "WhatsAppCodeInput";
    static Decoded<WhatsAppCodeInput> decode(const Json& input);
    // The CodeRequestBody: {purpose[, full_name][, crm][, crm_uf], phone_e164},
    // absent members left out, values unchanged.
    OrderedJson request_body() const;
};

// The page's input of the CRM sign-in; checked and turned into a body by the
// sign-in itself.
struct LoginInput {
    std::string crm;
    std::string crm_uf;
    std::string access_code;

    static constexpr std::string_view kRecord = "LoginInput";
    static Decoded<LoginInput> decode(const Json& input);
};

// The code that the physician received, for the challenge it answers.
struct WhatsAppVerification {
    Uuid challenge_id;
    std::string code;

    // From the page: {challengeId, code}, the id in any accepted UUID form.
    static constexpr std::string_view kRecord = "WhatsAppVerification";
    static Decoded<WhatsAppVerification> decode(const Json& input);
    // To the service: {challenge_id (lower-case hyphenated), code}.
    OrderedJson request_body() const;
};

}  // namespace sormavine
