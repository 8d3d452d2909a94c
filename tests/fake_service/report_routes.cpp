/*
 * Keeps issued reports in memory and serves them over the fake's HTTP routes. The handlers share
 * one store, so a report emitted through the POST route shows up at once in the history, PDF and
 * revision routes. The store keeps each emission's body whole, and a revision is rebuilt from that
 * body instead of from separate fields. Seeds enter the store before a route is registered, which
 * keeps them older than anything emitted later. The PDF is built by hand and is the same for every
 * report.
 */
#include "fake_service/report_routes.h"

#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/demo_support.h"
#include "util/uuid.h"

namespace sormavine::test {

namespace {

// Serves both to register the routes and to cut the id out of a request path, so the two stay in
// step.
constexpr std::string_view kReportsPrefix = "reports/";
// Shared by the emission's charge header and the history rows, so that both quote the same price
// for a report.
constexpr int kChargedCents = 500;

// Yields null for a missing key and also for a body that is not an object, so nested lookups such
// as the report kind inside the context can be chained without a check at each level.
Json member(const Json& body, const char* key) {
    if (!body.is_object()) return nullptr;
    auto it = body.find(key);
    return it == body.end() ? Json(nullptr) : *it;
}

// Falls back to an empty string for null or another type, where get<std::string>() would throw
// inside a handler.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// One entry of the store. The emission must hold "context", "extracted" and "conclusion_override"
// at its top level, because revision() reads those three keys from it.
struct IssuedReport {
    std::string id;
    std::string report_kind;
    std::string created_at;
    Json supersedes;     // the rectified report's id, or null
    Json rectification;  // its classification, or null
    Json emission;       // the emission's body, as sent
};

// The patient as the issued report recorded it, from the identity the context carries.
Json patient_of(const Json& context, const std::string& issued_at) {
    // Absence stays null here, while the other identity fields fall back to an empty string; a
    // reader can thus tell that no cpf was given.
    Json cpf = member(context, "patient_cpf");
    return Json{{"id", text_of(member(context, "patient_id"))},
                {"full_name", text_of(member(context, "patient_name"))},
                {"cpf", cpf.is_string() ? cpf : Json(nullptr)},
                {"birthdate", text_of(member(context, "patient_birthdate_iso"))},
                {"created_at", issued_at},
                {"updated_at", issued_at}};
}

// Reports are only appended, so position in the vector is the order of issue, oldest first;
// history() relies on that for both its order and its numbering. One mutex guards the vector and
// the emission index together.
class ReportStore {
public:
    // Takes no lock, since no other thread can hold the object while it is being built.
    ReportStore() {
        // The report issued before the demo starts.
        Json context{{"patient_id", "5d4c3b2a-1f0e-4d9c-8b7a-6f5e4d3c2b1a"},
                     {"patient_name", "Beatriz Almeida"},
                     {"patient_cpf", nullptr},
                     {"patient_birthdate_iso", "1992-07-15"},
                     {"document_body", "OBSTÉTRICO 1º TRIMESTRE\nGestação tópica, única.\n\nCONCLUSÃO:\nGestação de 12 semanas e 3 dias."}};
        // Being first in the vector makes this report number 1 in the history. Its emission has
        // the same shape as one that was posted, so revision() needs no special case for it.
        issued_.push_back(IssuedReport{.id = kDemoReportId,
                                       .report_kind = "obstetrico1_tri",
                                       .created_at = "2026-03-10T14:30:00-03:00",
                                       .supersedes = nullptr,
                                       .rectification = nullptr,
                                       .emission = Json{{"context", context},
                                                        {"extracted", Json::object()},
                                                        {"conclusion_override", member(context, "document_body")}}});
    }

    // Seeds must arrive oldest first, as nothing sorts by created_at. They get no entry in
    // by_emission_, so a posted emission id never resolves to a seed.
    void seed(const IssuedSeed& seed) {
        std::lock_guard lock(mutex_);
        issued_.push_back(IssuedReport{.id = seed.id,
                                       .report_kind = seed.report_kind,
                                       .created_at = seed.created_at,
                                       .supersedes = seed.supersedes,
                                       .rectification = seed.rectification,
                                       .emission = Json{{"context", seed.context},
                                                        {"extracted", Json::object()},
                                                        {"conclusion_override", member(seed.context, "document_body")}}});
    }

    // The report an emission id issued, issuing it on first sight.
    std::string issue(const Json& body) {
        std::string emission_id = text_of(member(body, "emission_id"));
        // One lock covers both the lookup and the insertion. If it were released in between, two
        // simultaneous repeats of an emission could each find nothing and issue two reports.
        std::lock_guard lock(mutex_);
        if (auto it = by_emission_.find(emission_id); it != by_emission_.end()) return it->second;
        IssuedReport report{.id = Uuid::new_v4().to_string(),
                            .report_kind = text_of(member(member(body, "context"), "report_kind")),
                            .created_at = now_iso(),
                            .supersedes = member(body, "supersedes_report_id"),
                            .rectification = member(body, "rectification"),
                            .emission = body};
        // The id has to be copied into the index before the next line moves the report away.
        by_emission_[emission_id] = report.id;
        issued_.push_back(std::move(report));
        return issued_.back().id;
    }

    Json history() {
        std::lock_guard lock(mutex_);
        Json rows = Json::array();
        // Walks from newest to oldest. The distance to rend() counts the current entry and those
        // older than it, so with three reports the rows carry month_sequence 3, 2 and 1. The count
        // covers the whole store and does not restart with the month of created_at.
        for (auto it = issued_.rbegin(); it != issued_.rend(); ++it) {
            // The gestational age and the 990 price belong to this one report; the others show a
            // null age and the common charge.
            bool demo = it->id == kDemoReportId;
            rows.push_back(Json{{"id", it->id},
                                {"report_kind", it->report_kind},
                                {"ga_display", demo ? Json("12 semanas e 3 dias") : Json(nullptr)},
                                {"charged_cents", demo ? 990 : kChargedCents},
                                {"month_sequence", std::distance(it, issued_.rend())},
                                {"created_at", it->created_at},
                                {"supersedes", it->supersedes},
                                {"rectification", it->rectification},
                                {"ruleset_version", "2026.1"}});
        }
        return Json{{"reports", std::move(rows)}};
    }

    bool contains(const std::string& id) {
        std::lock_guard lock(mutex_);
        return find_locked(id) != nullptr;
    }

    // An unknown id gives nullopt, which the route turns into a 404.
    std::optional<Json> revision(const std::string& id) {
        std::lock_guard lock(mutex_);
        const IssuedReport* report = find_locked(id);
        if (!report) return std::nullopt;
        // A reference into the vector, usable because the lock is held until the reply has been
        // built from it.
        const Json& emission = report->emission;
        // An emission may lack this member or send null; the reply then carries an empty object,
        // so its type never varies.
        Json extracted = member(emission, "extracted");
        return Json{{"report_id", report->id},
                    {"report_kind", report->report_kind},
                    {"patient", patient_of(member(emission, "context"), report->created_at)},
                    {"context", member(emission, "context")},
                    {"extracted", extracted.is_object() ? extracted : Json::object()},
                    {"conclusion_override", member(emission, "conclusion_override")},
                    {"clinic", nullptr}};
    }

private:
    // The caller must hold mutex_ and be done with the pointer before releasing it, since a later
    // append can reallocate the vector and leave the pointer dangling.
    const IssuedReport* find_locked(const std::string& id) const {
        for (const IssuedReport& report : issued_) {
            if (report.id == id) return &report;
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::vector<IssuedReport> issued_;
    std::map<std::string, std::string> by_emission_;
};

// The header is what ties the shared PDF to a report: after an emission, it is how the reply
// conveys the new id.
FakeReply pdf_reply(const std::string& report_id) {
    FakeReply reply = FakeReply::text(200, demo_report_pdf(), "application/pdf");
    reply.headers.emplace_back("x-sormavine-report-id", report_id);
    return reply;
}

}  // namespace

// Small and valid.
std::string demo_report_pdf() {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // Notes the offset before appending, so it points at the object's own "N 0 obj" line; the
    // first one lands at 9, right after the nine-byte header. The number is the count of offsets
    // so far, so the calls below must keep their order for references such as "2 0 R" and "4 0 R"
    // to hold.
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
    // A heading bar and grey lines standing for text, so a rendered page shows something.
    std::string lines = "0.2 g 56 760 300 18 re f 0.6 g";
    // Draws 14 bars, from y 720 down to 434. Since 22 leaves remainder 1 when divided by 3, every
    // third bar (720, 654 and so on) is 380 wide and the rest are 483, like paragraphs with a
    // short last line.
    for (int y = 720; y >= 420; y -= 22) lines += " 56 " + std::to_string(y) + " " + std::to_string(y % 3 ? 483 : 380) + " 8 re f";
    // Length counts the bytes of the drawing commands alone, without the line breaks next to the
    // stream keywords.
    object("<< /Length " + std::to_string(lines.size()) + " >>\nstream\n" + lines + "\nendstream");
    // Must be read before the table is appended, because startxref has to give the byte where
    // "xref" begins.
    std::size_t xref = pdf.size();
    // The table has one entry more than there are objects: entry 0 is the head of the free list,
    // so four objects give "0 5".
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        std::string number = std::to_string(offset);
        // Each entry must be exactly 20 bytes, as readers seek by multiplication. Offset 9 becomes
        // "0000000009", and the space before the line break is part of the 20.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void install_report_routes(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in,
                           const std::vector<IssuedSeed>& seeds) {
    auto store = std::make_shared<ReportStore>();
    for (const IssuedSeed& seed : seeds) store->seed(seed);
    // Copies signed_in into the wrapper, since the handlers go on running after this function has
    // returned.
    auto guarded = [signed_in](auto handler) { return signed_in_only(signed_in, std::move(handler)); };

    service.route("POST", "recalculate", guarded([](const RecordedRequest&) {
        return FakeReply::json(200, Json{{"context", Json::object()},
                                         {"fmf", nullptr},
                                         {"calculation_status", Json{{"code", "ready"}}}});
    }));
    service.route("POST", "validate-report", guarded([](const RecordedRequest&) {
        return FakeReply::json(200, Json{{"ready", true}, {"issues", Json::array()}});
    }));
    // A repeated emission gets the same report id and the same charge header again. The balance is
    // a fixed figure that no emission lowers.
    service.route("POST", "generate-report", guarded([store](const RecordedRequest& request) {
        FakeReply reply = pdf_reply(store->issue(request.json()));
        reply.headers.emplace_back("x-sormavine-charged-cents", std::to_string(kChargedCents));
        reply.headers.emplace_back("x-sormavine-balance-cents", "19000");
        return reply;
    }));
    service.route("GET", "me/reports", guarded([store](const RecordedRequest&) {
        return FakeReply::json(200, store->history());
    }));
    // Has its own exact route because the family below replies at once, with a PDF or a 404, and
    // could not leave the client waiting.
    service.route("GET", std::string(kReportsPrefix) + kStalledReportId + "/pdf", [](const RecordedRequest&) {
        FakeReply reply;
        reply.stall = true;
        return reply;
    });
    // "reports/<id>/pdf" and "reports/<id>/revision".
    service.route_prefix("GET", std::string(kReportsPrefix), guarded([store](const RecordedRequest& request) {
        // For "reports/abc/pdf" this leaves "abc/pdf", giving id "abc" and action "pdf". Without a
        // slash the whole rest becomes the id and the action stays empty, which ends in the 404
        // below.
        std::string rest = request.path.substr(kReportsPrefix.size());
        auto slash = rest.find('/');
        std::string id = rest.substr(0, slash);
        std::string action = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        // An unknown id fails this test and falls through to the same 404 as an unknown action.
        if (action == "pdf" && store->contains(id)) return pdf_reply(id);
        if (action == "revision") {
            if (auto revision = store->revision(id)) return FakeReply::json(200, *revision);
        }
        return FakeReply::error(404, "report_not_found", "Laudo não encontrado.");
    }));
}

}  // namespace sormavine::test
