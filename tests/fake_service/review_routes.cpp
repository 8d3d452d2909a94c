/*
 * Answers a single exact path with a revision made of fixed values, built afresh for each request,
 * so no state is shared with the report store or kept between calls.
 */
#include "fake_service/review_routes.h"

#include <string>

#include "fake_service/demo_routes.h"

namespace sormavine::test {

void install_revision_routes(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in) {
    // Holds its own copy of signed_in, because the handler outlives this call.
    service.route("GET", std::string("reports/") + kDemoReportId + "/revision", [signed_in](const RecordedRequest& request) {
        // Comes before any of the body is built, so a signed-out client learns nothing about the
        // report.
        if (!signed_in(request)) return FakeReply::error(401, "unauthorized", "Sessão expirada.");
        Json patient{{"id", "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"},
                     {"full_name", "Ana Souza"},
                     {"cpf", nullptr},
                     {"birthdate", "1990-01-02"},
                     {"created_at", "2026-01-01T00:00:00Z"},
                     {"updated_at", "2026-01-01T00:00:00Z"}};
        // These values agree with the store's own entry for the same id: issued on 2026-03-10, at
        // 12 weeks and 3 days. Change them together, or the history and the form will disagree.
        Json extracted{{"exam_date_iso_extracted", "2026-03-10"},
                       {"numero_fetos", 1},
                       {"dating_source", "informed"},
                       {"ga_weeks_extracted", 12},
                       {"ga_days_extracted", 3}};
        // Takes the id from the patient object above, so the two cannot drift apart.
        Json context{{"report_kind", "obstetrico1_tri"},
                     {"patient_id", patient["id"]},
                     {"technical", Json{{"indication", "dating_and_viability"}, {"route", Json::array({"transabdominal"})}}},
                     {"references", Json::object()}};
        return FakeReply::json(200, Json{{"report_id", kDemoReportId},
                                         {"report_kind", "obstetrico1_tri"},
                                         {"patient", patient},
                                         {"context", context},
                                         {"extracted", extracted},
                                         {"conclusion_override", "Gestação tópica única."},
                                         {"clinic", nullptr}});
    });
}

}  // namespace sormavine::test
