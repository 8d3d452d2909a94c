#include "api/session_records.h"

#include "error/messages.h"

namespace sormavine {

namespace {

// A repeated member of the session record or of its user record is a decode
// failure; anywhere else (members this version ignores) the last one wins.
std::optional<Json> parse_reply(std::string_view body) {
    auto parsed = parse_json(body, JsonParseOptions{.max_depth = 128, .record_paths = {"", "user"}});
    if (!parsed) return std::nullopt;
    return std::move(*parsed.value);
}

std::unexpected<CommandError> incompatible_reply() {
    return fail(errors::kInvalidServerResponse, errors::kInvalidServerResponseMessage);
}

Field<UserView> decode_user(const Json& value) {
    auto record = JsonRecord::open(value, "UserView", {"id", "full_name", "crm", "crm_uf", "rqe", "specialty", "role"});
    if (!record) return std::unexpected(record.error());
    UserView user;
    auto id = record->text("id");
    if (!id) return std::unexpected(id.error());
    user.id = std::move(*id);
    for (auto [key, slot] : {std::pair{"full_name", &user.full_name}, std::pair{"crm", &user.crm},
                             std::pair{"crm_uf", &user.crm_uf}, std::pair{"rqe", &user.rqe},
                             std::pair{"specialty", &user.specialty}}) {
        auto text = record->optional_text(key);
        if (!text) return std::unexpected(text.error());
        *slot = std::move(*text);
    }
    auto role = record->text("role");
    if (!role) return std::unexpected(role.error());
    user.role = std::move(*role);
    return user;
}

OrderedJson optional_text_json(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

}  // namespace

Result<SessionWire> decode_session_wire(std::string_view body) {
    auto value = parse_reply(body);
    if (!value) return incompatible_reply();
    auto record = JsonRecord::open(*value, "SessionWire",
                                   {"access_token", "refresh_token", "expires_in_seconds", "needs_onboarding", "user"});
    if (!record) return incompatible_reply();
    auto access_token = record->text("access_token");
    auto refresh_token = record->text("refresh_token");
    auto expires = record->i64("expires_in_seconds");
    auto needs_onboarding = record->boolean("needs_onboarding");
    auto user_member = record->member("user");
    if (!access_token || !refresh_token || !expires || !needs_onboarding || !user_member) return incompatible_reply();
    auto user = decode_user(**user_member);
    if (!user) return incompatible_reply();
    return SessionWire{std::move(*access_token), std::move(*refresh_token), *expires, *needs_onboarding,
                       std::move(*user)};
}

SessionView SessionView::of(const SessionWire& wire) {
    return SessionView{wire.user, wire.needs_onboarding, wire.expires_in_seconds};
}

OrderedJson SessionView::to_json() const {
    OrderedJson u = OrderedJson::object();
    u["id"] = user.id;
    u["fullName"] = optional_text_json(user.full_name);
    u["crm"] = optional_text_json(user.crm);
    u["crmUf"] = optional_text_json(user.crm_uf);
    u["rqe"] = optional_text_json(user.rqe);
    u["specialty"] = optional_text_json(user.specialty);
    u["role"] = user.role;
    OrderedJson out = OrderedJson::object();
    out["user"] = std::move(u);
    out["needsOnboarding"] = needs_onboarding;
    out["expiresInSeconds"] = expires_in_seconds;
    return out;
}

Result<WhatsAppChallenge> decode_whatsapp_challenge(std::string_view body) {
    auto value = parse_reply(body);
    if (!value) return incompatible_reply();
    auto record = JsonRecord::open(*value, "WhatsAppChallenge",
                                   {"challenge_id", "expires_in_seconds", "resend_after_seconds", "phone_hint"});
    if (!record) return incompatible_reply();
    auto challenge_id = record->uuid("challenge_id");
    auto expires = record->u32("expires_in_seconds");
    auto resend_after = record->u32("resend_after_seconds");
    auto phone_hint = record->text("phone_hint");
    if (!challenge_id || !expires || !resend_after || !phone_hint) return incompatible_reply();
    return WhatsAppChallenge{*challenge_id, *expires, *resend_after, std::move(*phone_hint)};
}

OrderedJson WhatsAppChallenge::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["challenge_id"] = challenge_id.to_string();
    out["expires_in_seconds"] = expires_in_seconds;
    out["resend_after_seconds"] = resend_after_seconds;
    out["phone_hint"] = phone_hint;
    return out;
}

Field<WhatsAppCodeInput> WhatsAppCodeInput::decode(const Json& input) {
    auto record = JsonRecord::open(input, "WhatsAppCodeInput", {"purpose", "fullName", "crm", "crmUf", "phoneE164"});
    if (!record) return std::unexpected(record.error());
    auto purpose = record->text("purpose");
    if (!purpose) return std::unexpected(purpose.error());
    auto full_name = record->optional_text("fullName");
    if (!full_name) return std::unexpected(full_name.error());
    auto crm = record->optional_text("crm");
    if (!crm) return std::unexpected(crm.error());
    auto crm_uf = record->optional_text("crmUf");
    if (!crm_uf) return std::unexpected(crm_uf.error());
    auto phone = record->text("phoneE164");
    if (!phone) return std::unexpected(phone.error());
    return WhatsAppCodeInput{std::move(*purpose), std::move(*full_name), std::move(*crm), std::move(*crm_uf),
                             std::move(*phone)};
}

OrderedJson WhatsAppCodeInput::request_body() const {
    OrderedJson out = OrderedJson::object();
    out["purpose"] = purpose;
    if (full_name) out["full_name"] = *full_name;
    if (crm) out["crm"] = *crm;
    if (crm_uf) out["crm_uf"] = *crm_uf;
    out["phone_e164"] = phone_e164;
    return out;
}

Field<LoginInput> LoginInput::decode(const Json& input) {
    auto record = JsonRecord::open(input, "LoginInput", {"crm", "crmUf", "accessCode"});
    if (!record) return std::unexpected(record.error());
    auto crm = record->text("crm");
    if (!crm) return std::unexpected(crm.error());
    auto crm_uf = record->text("crmUf");
    if (!crm_uf) return std::unexpected(crm_uf.error());
    auto access_code = record->text("accessCode");
    if (!access_code) return std::unexpected(access_code.error());
    return LoginInput{std::move(*crm), std::move(*crm_uf), std::move(*access_code)};
}

Field<WhatsAppVerification> WhatsAppVerification::decode(const Json& input) {
    auto record = JsonRecord::open(input, "WhatsAppVerification", {"challengeId", "code"});
    if (!record) return std::unexpected(record.error());
    auto challenge_id = record->uuid("challengeId");
    if (!challenge_id) return std::unexpected(challenge_id.error());
    auto code = record->text("code");
    if (!code) return std::unexpected(code.error());
    return WhatsAppVerification{*challenge_id, std::move(*code)};
}

OrderedJson WhatsAppVerification::request_body() const {
    OrderedJson out = OrderedJson::object();
    out["challenge_id"] = challenge_id.to_string();
    out["code"] = code;
    return out;
}

}  // namespace sormavine
