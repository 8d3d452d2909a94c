#pragma once
// Signing in with a one-time code or with the CRM registration: requests
// without the bearer token, and the session they open.
#include "api/api_client.h"
#include "api/session_records.h"

namespace sormavine {

enum class CodeChannel { Sms, WhatsApp };

// POST "auth/sms/request" or "auth/whatsapp/request"; the reply is the
// service's challenge.
Result<WhatsAppChallenge> request_code(ApiClient& api, CodeChannel channel, const WhatsAppCodeInput& input);

// POST "auth/whatsapp/verify", then the session is established.
Result<SessionView> verify_whatsapp_code(ApiClient& api, const WhatsAppVerification& verification);

// The CRM number is 1 to 7 ASCII digits, the state 2 bytes, the access code 8
// ASCII letters or digits among any other characters (white space trimmed at
// both ends of the first two).
bool validate_login_input(const LoginInput& input);
// {access_code (hyphens removed), crm (as given), crm_uf (trimmed, upper case)}.
Json login_crm_body(const LoginInput& input);
// The check, POST "auth/login-crm", then the session is established.
Result<SessionView> login_crm(ApiClient& api, const LoginInput& input);

// The refresh token goes to the secret store first; when it cannot be kept
// the new session is revoked at once and the store's error returned.
Result<SessionView> establish_session(ApiClient& api, const SessionWire& wire);

}  // namespace sormavine
