/*
 * Translates the records of signing in between JSON and typed structs. Reply bodies run through
 * decode_reply, which parses the text, hands the value to one record decoder and reduces a failure
 * of either step to the same error. Input records are decoded straight from a Json value and keep
 * the reader's own failure. Each decoder fills a local record through a RecordReader and lets
 * finish give the result, while request_body and to_json write the opposite direction.
 */
#include "api/session_records.h"

#include "error/messages.h"

namespace sormavine {

namespace {

// A repeated member of the session record or of its user record is a decode
// failure; anywhere else (members this version ignores) the last one wins.
std::optional<Json> parse_reply(std::string_view body) {
    // The reason for a parse failure is dropped here; decode_reply needs to know only that there
    // is no value.
    auto parsed = parse_json(body, JsonParseOptions{.max_depth = 128, .record_paths = {"", "user"}});
    if (!parsed) return std::nullopt;
    return std::move(*parsed.value);
}

std::unexpected<CommandError> incompatible_reply() {
    return fail(errors::kInvalidServerResponse);
}

// Has the shape of the decode functions, so decode_session_record can pass it as the decoder of
// its "user" member. Only id and role are required.
Decoded<UserView> decode_user(const Json& value) {
    UserView out;
    RecordReader reader(value, "UserView");
    reader.read("id", out.id, decode::text)
        .optional("full_name", out.full_name, decode::text)
        .optional("crm", out.crm, decode::text)
        .optional("crm_uf", out.crm_uf, decode::text)
        .optional("rqe", out.rqe, decode::text)
        .optional("specialty", out.specialty, decode::text)
        .read("role", out.role, decode::text);
    return reader.finish(std::move(out));
}

// The two levels read here, the record and its user, are the paths that parse_reply lists for
// repeated members. Another nested record that must refuse repeats needs its path added there.
Decoded<SessionWire> decode_session_record(const Json& value) {
    SessionWire out;
    RecordReader reader(value, "SessionWire");
    reader.read("access_token", out.access_token, decode::text)
        .read("refresh_token", out.refresh_token, decode::text)
        .read("expires_in_seconds", out.expires_in_seconds, decode::i64)
        .read("needs_onboarding", out.needs_onboarding, decode::boolean)
        .read("user", out.user, decode_user);
    return reader.finish(std::move(out));
}

Decoded<WhatsAppChallenge> decode_challenge_record(const Json& value) {
    WhatsAppChallenge out;
    RecordReader reader(value, "WhatsAppChallenge");
    reader.read("challenge_id", out.challenge_id, decode::uuid)
        .read("expires_in_seconds", out.expires_in_seconds, decode::u32)
        .read("resend_after_seconds", out.resend_after_seconds, decode::u32)
        .read("phone_hint", out.phone_hint, decode::text);
    return reader.finish(std::move(out));
}

// A whole 2xx body as a record; any failure is invalid_server_response,
// without detail.
template <typename T>
Result<T> decode_reply(std::string_view body, Decoded<T> (*decoder)(const Json&)) {
    auto value = parse_reply(body);
    if (!value) return incompatible_reply();
    auto decoded = decoder(*value);
    // The decoder's own error is left behind, so no detail of a reply that may carry tokens
    // travels on with the failure.
    if (!decoded) return incompatible_reply();
    return std::move(*decoded);
}

// An absent text becomes an explicit null, so the member is still present in the output; the
// request bodies below leave such a member out instead.
OrderedJson optional_text_json(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

}  // namespace

Result<SessionWire> decode_session_wire(std::string_view body) {
    return decode_reply(body, decode_session_record);
}

// Copies everything but the access and refresh tokens, which stay in the wire record, so to_json
// has no token to write. The values are positional and must follow the order of the view's
// members.
SessionView SessionView::of(const SessionWire& wire) {
    return SessionView{wire.user, wire.needs_onboarding, wire.expires_in_seconds};
}

// Names change from the service's snake_case to camelCase here: full_name comes in and fullName
// goes out. A user without a crm gives "crm": null.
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
    return decode_reply(body, decode_challenge_record);
}

// Unlike the session view, this keeps the snake_case names that decode_challenge_record reads.
OrderedJson WhatsAppChallenge::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["challenge_id"] = challenge_id.to_string();
    out["expires_in_seconds"] = expires_in_seconds;
    out["resend_after_seconds"] = resend_after_seconds;
    out["phone_hint"] = phone_hint;
    return out;
}

// Reads camelCase names, whereas request_body writes the service's snake_case ones: phoneE164
// becomes phone_e164. A new member has to be added in both places.
Decoded<WhatsAppCodeInput> WhatsAppCodeInput::decode(const Json& input) {
    WhatsAppCodeInput out;
    RecordReader reader(input, kRecord);
    reader.read("purpose", out.purpose, decode::text)
        .optional("fullName", out.full_name, decode::text)
        .optional("crm", out.crm, decode::text)
        .optional("crmUf", out.crm_uf, decode::text)
        .read("phoneE164", out.phone_e164, decode::text);
    return reader.finish(std::move(out));
}

OrderedJson WhatsAppCodeInput::request_body() const {
    OrderedJson out = OrderedJson::object();
    out["purpose"] = purpose;
    // Presence decides, not content: an empty text is still sent. With crm as the only optional
    // member given, the body holds purpose, crm and phone_e164.
    if (full_name) out["full_name"] = *full_name;
    if (crm) out["crm"] = *crm;
    if (crm_uf) out["crm_uf"] = *crm_uf;
    out["phone_e164"] = phone_e164;
    return out;
}

// All three members are required, unlike the optional crm and crmUf of WhatsAppCodeInput.
Decoded<LoginInput> LoginInput::decode(const Json& input) {
    LoginInput out;
    RecordReader reader(input, kRecord);
    reader.read("crm", out.crm, decode::text).read("crmUf", out.crm_uf, decode::text).read("accessCode", out.access_code, decode::text);
    return reader.finish(std::move(out));
}

// The code is read as text rather than as a number, so leading zeros survive: "0042" stays four
// characters.
Decoded<WhatsAppVerification> WhatsAppVerification::decode(const Json& input) {
    WhatsAppVerification out;
    RecordReader reader(input, kRecord);
    reader.read("challengeId", out.challenge_id, decode::uuid).read("code", out.code, decode::text);
    return reader.finish(std::move(out));
}

OrderedJson WhatsAppVerification::request_body() const {
    OrderedJson out = OrderedJson::object();
    // Written from the parsed uuid, so the service gets its to_string form and not the spelling of
    // the input.
    out["challenge_id"] = challenge_id.to_string();
    out["code"] = code;
    return out;
}

}  // namespace sormavine
