/*
 * Sets up a demo service that a client can sign in to and use. One DemoState, shared by the route
 * handlers, holds the options, the records and the live session tokens. Signing in by code or by
 * CRM creates a token pair, refresh replaces it and logout drops it. The signed_in check built on
 * that state is passed to the other route installers, so they all accept the same sessions.
 */
#include "fake_service/demo_routes.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_service/demo_dictation.h"
#include "fake_service/demo_showcase.h"
#include "fake_service/exam_routes.h"
#include "fake_service/record_routes.h"
#include "fake_service/report_routes.h"
#include "fake_service/review_routes.h"
#include "fake_service/training_routes.h"
#include "util/uuid.h"

namespace sormavine::test {

namespace {

// The token sets are guarded by mutex_; options_ is not changed after construction and is read
// without it. Each entry in refresh_tokens_ names the access token issued with it, so that
// dropping one can drop the other.
class DemoState {
public:
    explicit DemoState(DemoOptions options) : options_(std::move(options)), records_(make_demo_records()) {}

    const std::shared_ptr<DemoRecords>& records() const { return records_; }

    const DemoOptions& options() const { return options_; }

    Json new_session() {
        // Read before taking the token lock: the records' routes take that
        // lock while they hold the records.
        Json user = demo_user(*records_);
        std::lock_guard lock(mutex_);
        std::string access = "access-" + Uuid::new_v4().to_string();
        std::string refresh = "refresh-" + Uuid::new_v4().to_string();
        access_tokens_.insert(access);
        refresh_tokens_[refresh] = access;
        return Json{{"access_token", access},
                    {"refresh_token", refresh},
                    {"expires_in_seconds", 900},
                    {"needs_onboarding", false},
                    {"user", std::move(user)}};
    }

    // Rotates: the old refresh token and its access token stop working.
    std::optional<Json> refresh(const std::string& token) {
        {
            // The lock ends with this block because new_session takes the same mutex, which is not
            // recursive; holding it across that call would deadlock. The old pair is erased before
            // the lock is released, so of two calls with the same token just one gets a session.
            std::lock_guard lock(mutex_);
            auto it = refresh_tokens_.find(token);
            if (it == refresh_tokens_.end()) return std::nullopt;
            access_tokens_.erase(it->second);
            refresh_tokens_.erase(it);
        }
        return new_session();
    }

    void revoke(const std::string& token) {
        std::lock_guard lock(mutex_);
        auto it = refresh_tokens_.find(token);
        // An unknown token is not an error, so logging out twice gives 204 both times.
        if (it == refresh_tokens_.end()) return;
        access_tokens_.erase(it->second);
        refresh_tokens_.erase(it);
    }

    // The account is gone: none of its sessions works any more.
    void end_every_session() {
        std::lock_guard lock(mutex_);
        access_tokens_.clear();
        refresh_tokens_.clear();
    }

    // A request without a bearer token counts as signed out. Tokens do not age here: the 900
    // seconds are reported to the client, but a token works until it is rotated, revoked or
    // cleared with the rest.
    bool is_signed_in(const RecordedRequest& request) {
        auto token = request.bearer();
        std::lock_guard lock(mutex_);
        return token && access_tokens_.contains(*token);
    }

private:
    DemoOptions options_;
    std::shared_ptr<DemoRecords> records_;
    std::mutex mutex_;
    std::set<std::string> access_tokens_;
    std::map<std::string, std::string> refresh_tokens_;  // refresh -> its access token
};

FakeReply unauthorized() { return FakeReply::error(401, "unauthorized", "Sessão expirada."); }

// A body that is not an object, a missing key and a value that is not a string all give an empty
// string, so handlers need no type checks and refuse such input through their ordinary test of the
// value.
std::string text_member(const Json& body, const char* key) {
    if (!body.is_object()) return {};
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

FakeReply code_request(const RecordedRequest& request) {
    std::string phone = text_member(request.json(), "phone_e164");
    // The length check also protects the substr below, which would throw on fewer than four
    // characters. For 12345678 the hint ends in 5678.
    if (phone.size() < 8) return FakeReply::error(400, "invalid_phone", "Informe um celular válido.");
    return FakeReply::json(200, Json{{"challenge_id", Uuid::new_v4().to_string()},
                                     {"expires_in_seconds", 300},
                                     {"resend_after_seconds", 30},
                                     {"phone_hint", "(**) *****-" + phone.substr(phone.size() - 4)}});
}

// Stands in when the options supply no schema: the members are there, but the collections are
// empty.
Json small_schema() {
    return Json{{"schema_version", "2026-09-03.7"},
                {"categories", Json::array()},
                {"reports", Json::array()},
                {"groups", Json::array()},
                {"fields", Json::array()},
                {"default_references", Json::object()},
                {"reference_settings", Json::array()},
                {"exam_technical", Json::object()}};
}

}  // namespace

void install_demo_routes(FakeService& service, DemoOptions options) {
    // Each handler that needs the state captures this pointer, so it outlives this function and
    // lasts as long as the routes do.
    auto state = std::make_shared<DemoState>(std::move(options));

    service.route("POST", "auth/whatsapp/request", code_request);
    service.route("POST", "auth/sms/request", code_request);
    service.route("POST", "auth/whatsapp/verify", [state](const RecordedRequest& request) {
        Json body = request.json();
        // This looks at the form of the id alone, since issued challenges are not remembered. It
        // runs before the code check, so a malformed id is reported even when the code is wrong
        // too.
        if (!Uuid::parse(text_member(body, "challenge_id"))) {
            return FakeReply::error(400, "invalid_challenge", "Solicite um novo código.");
        }
        if (text_member(body, "code") != state->options().accepted_code) {
            return FakeReply::error(400, "invalid_code", "Código inválido ou expirado.");
        }
        return FakeReply::json(200, state->new_session());
    });
    service.route("POST", "auth/login-crm", [state](const RecordedRequest& request) {
        if (text_member(request.json(), "access_code") != state->options().accepted_code) {
            return FakeReply::error(401, "invalid_credentials", "CRM ou código de acesso incorretos.");
        }
        return FakeReply::json(200, state->new_session());
    });
    service.route("POST", "auth/refresh", [state](const RecordedRequest& request) {
        // A missing refresh_token arrives as an empty string, which matches no stored token and so
        // gets the same 401 as an expired one.
        auto session = state->refresh(text_member(request.json(), "refresh_token"));
        return session ? FakeReply::json(200, *session) : unauthorized();
    });
    service.route("POST", "auth/logout", [state](const RecordedRequest& request) {
        state->revoke(text_member(request.json(), "refresh_token"));
        FakeReply reply;
        reply.status = 204;
        return reply;
    });
    auto signed_in = [state](const RecordedRequest& request) { return state->is_signed_in(request); };
    // Deleting the account through these routes ends its sessions by way of the hook, after which
    // signed_in refuses the old access tokens on the other routes too.
    install_record_routes(service, state->records(),
                          RecordRouteHooks{
                              .signed_in = signed_in,
                              .account_deleted = [state] { state->end_every_session(); },
                          });
    install_training_routes(service, signed_in);
    install_worksheet_routes(service, signed_in);
    install_template_routes(service, signed_in);
    install_demo_dictation(service, signed_in);
    install_report_routes(service, signed_in);
    install_revision_routes(service, signed_in);
    service.route("GET", "report-schema", [state](const RecordedRequest&) {
        // A supplied schema is sent as the text it was given, without being parsed, so a client
        // sees it exactly as written.
        if (state->options().report_schema) {
            return FakeReply::text(200, *state->options().report_schema, "application/json");
        }
        return FakeReply::json(200, small_schema());
    });
    if (state->options().showcase) {
        install_demo_showcase(service, *state->records(),
                              [state](const RecordedRequest& request) { return state->is_signed_in(request); });
    }
}

}  // namespace sormavine::test
