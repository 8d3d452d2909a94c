#include "fake_service/demo_routes.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_service/demo_dictation.h"
#include "fake_service/exam_routes.h"
#include "fake_service/record_routes.h"
#include "fake_service/training_routes.h"
#include "util/uuid.h"

namespace sormavine::test {

namespace {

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

std::string text_member(const Json& body, const char* key) {
    if (!body.is_object()) return {};
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

FakeReply code_request(const RecordedRequest& request) {
    std::string phone = text_member(request.json(), "phone_e164");
    if (phone.size() < 8) return FakeReply::error(400, "invalid_phone", "Informe um celular válido.");
    return FakeReply::json(200, Json{{"challenge_id", Uuid::new_v4().to_string()},
                                     {"expires_in_seconds", 300},
                                     {"resend_after_seconds", 30},
                                     {"phone_hint", "(**) *****-" + phone.substr(phone.size() - 4)}});
}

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

// A one-page PDF, small and valid.
std::string demo_report_pdf() {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
    // A heading bar and grey lines standing for text, so a rendered page shows something.
    std::string lines = "0.2 g 56 760 300 18 re f 0.6 g";
    for (int y = 720; y >= 420; y -= 22) lines += " 56 " + std::to_string(y) + " " + std::to_string(y % 3 ? 483 : 380) + " 8 re f";
    object("<< /Length " + std::to_string(lines.size()) + " >>\nstream\n" + lines + "\nendstream");
    std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

void install_demo_routes(FakeService& service, DemoOptions options) {
    auto state = std::make_shared<DemoState>(std::move(options));

    service.route("POST", "auth/whatsapp/request", code_request);
    service.route("POST", "auth/sms/request", code_request);
    service.route("POST", "auth/whatsapp/verify", [state](const RecordedRequest& request) {
        Json body = request.json();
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
    install_record_routes(service, state->records(),
                          RecordRouteHooks{
                              .signed_in = signed_in,
                              .account_deleted = [state] { state->end_every_session(); },
                          });
    install_training_routes(service, signed_in);
    install_worksheet_routes(service, signed_in);
    install_template_routes(service, signed_in);
    install_demo_dictation(service, signed_in);
    // One issued report whose PDF can be reopened.
    service.route("GET", std::string("reports/") + kDemoReportId + "/pdf", [state](const RecordedRequest& request) {
        if (!state->is_signed_in(request)) return unauthorized();
        FakeReply reply = FakeReply::text(200, demo_report_pdf(), "application/pdf");
        reply.headers.emplace_back("x-sormavine-report-id", kDemoReportId);
        return reply;
    });
    service.route("GET", std::string("reports/") + kStalledReportId + "/pdf", [](const RecordedRequest&) {
        FakeReply reply;
        reply.stall = true;
        return reply;
    });
    service.route("GET", "me/reports", [state](const RecordedRequest& request) {
        if (!state->is_signed_in(request)) return unauthorized();
        Json row{{"id", kDemoReportId},
                 {"report_kind", "obstetrico1_tri"},
                 {"ga_display", "12 semanas e 3 dias"},
                 {"charged_cents", 990},
                 {"month_sequence", 1},
                 {"created_at", "2026-03-10T14:30:00-03:00"},
                 {"supersedes", nullptr},
                 {"rectification", nullptr},
                 {"ruleset_version", "2026.1"}};
        return FakeReply::json(200, Json{{"reports", Json::array({row})}});
    });
    // The review's round trip: results always ready, every check passes, and
    // an emission answers a PDF under a new report id.
    service.route("POST", "recalculate", [state](const RecordedRequest& request) {
        if (!state->is_signed_in(request)) return unauthorized();
        return FakeReply::json(200, Json{{"context", Json::object()},
                                         {"fmf", nullptr},
                                         {"calculation_status", Json{{"code", "ready"}}}});
    });
    service.route("POST", "validate-report", [state](const RecordedRequest& request) {
        if (!state->is_signed_in(request)) return unauthorized();
        return FakeReply::json(200, Json{{"ready", true}, {"issues", Json::array()}});
    });
    service.route("POST", "generate-report", [state](const RecordedRequest& request) {
        if (!state->is_signed_in(request)) return unauthorized();
        FakeReply reply = FakeReply::text(200, demo_report_pdf(), "application/pdf");
        reply.headers.emplace_back("x-sormavine-report-id", Uuid::new_v4().to_string());
        reply.headers.emplace_back("x-sormavine-charged-cents", "500");
        reply.headers.emplace_back("x-sormavine-balance-cents", "19000");
        return reply;
    });
    service.route("GET", "report-schema", [state](const RecordedRequest&) {
        if (state->options().report_schema) {
            return FakeReply::text(200, *state->options().report_schema, "application/json");
        }
        return FakeReply::json(200, small_schema());
    });
}

}  // namespace sormavine::test
