/*
 * Fills the local demo with sample data and hands it to the routes that serve it. Small builders
 * turn literals into the JSON objects for clinics, patients, report contexts and a drawn
 * signature, and install_demo_showcase passes their results to the record, report and training
 * installers. The same patient ids, names, CPFs and birthdates appear both in the patient records
 * and in the report contexts, so an edit to one copy needs the same edit in the other. The call
 * belongs after the demo script's own installation, because its reports and training samples take
 * the place of those set up there.
 */
#include "fake_service/demo_showcase.h"

#include <cmath>
#include <string>
#include <vector>

#include "fake_service/demo_routes.h"
#include "fake_service/demo_support.h"
#include "fake_service/record_routes.h"
#include "fake_service/report_routes.h"
#include "fake_service/training_routes.h"

namespace sormavine::test {

namespace {

// Fields without a value are written as null rather than left out, so a reader finds the full set
// of keys. The clinic starts inactive.
Json clinic(const char* id, const char* label, const char* name, const char* address, const char* phone,
            const char* email) {
    return Json{{"id", id},         {"label", label}, {"is_active", false}, {"name", name},
                {"address", address}, {"phone", phone}, {"whatsapp", nullptr}, {"email", email},
                {"website", nullptr}, {"cnpj", nullptr}, {"has_logo", false},  {"report_retention_years", 25}};
}

// `cpf` is Json and not a C string so that a caller can pass nullptr and get a JSON null; a null
// `const char*` could not be turned into a string.
Json patient(const char* id, const char* name, Json cpf, const char* birthdate) {
    return Json{{"id", id},
                {"full_name", name},
                {"cpf", std::move(cpf)},
                {"birthdate", birthdate},
                {"created_at", "2026-12-01T13:00:00Z"},
                {"updated_at", "2026-12-01T13:00:00Z"}};
}

// The identity the emission's context carried, and the document's text.
Json context(const char* patient_id, const char* name, Json cpf, const char* birthdate, const char* body) {
    // The keys differ from those of patient(): the same birthdate is "birthdate" there and
    // "patient_birthdate_iso" here.
    return Json{{"patient_id", patient_id},
                {"patient_name", name},
                {"patient_cpf", std::move(cpf)},
                {"patient_birthdate_iso", birthdate},
                {"document_body", body}};
}

// Issued after the demo script's own report, oldest first; the last one
// rectifies that first report.
std::vector<IssuedSeed> issued_reports() {
    // The dates rise from 3 to 15 December, which keeps the oldest-first order; a new entry goes
    // in at its date. The two nullptr values mark a report that rectifies nothing, while the last
    // entry gives the id of the rectified report and the reason in their place.
    return {
        {"5f4e3d2c-1b0a-4f9e-8d7c-6b5a4f3e2d1c", "abdome_total", "2026-12-03T11:15:00-03:00", nullptr, nullptr,
         context("5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b", "Carlos Eduardo Nunes", "111.444.777-35", "1960-09-30",
                 "ABDOME TOTAL\nFígado de dimensões normais.\n\nCONCLUSÃO:\nExame dentro dos limites da normalidade.")},
        {"e7d6c5b4-a392-4817-a6f5-e4d3c2b1a0f9", "tireoide", "2026-12-08T09:40:00-03:00", nullptr, nullptr,
         context("4d5e6f7a-8b9c-4d0e-9f1a-2b3c4d5e6f7a", "Luíza Fernandes Rocha", nullptr, "1985-02-14",
                 "TIREOIDE\nGlândula de volume normal.\n\nCONCLUSÃO:\nTireoide sem alterações.")},
        {"a1f2e3d4-c5b6-4a79-8e0d-1c2b3a4f5e6d", "morfologico2_tri", "2026-12-11T16:05:00-03:00", nullptr, nullptr,
         context("3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f", "Ana Beatriz Carvalho", "987.654.321-00", "1992-07-21",
                 "MORFOLÓGICO 2º TRIMESTRE\nFeto único, morfologia sem alterações.\n\nCONCLUSÃO:\nGestação de 22 "
                 "semanas e 1 dia.")},
        {"c4e1a7d2-3b5f-4a6c-9d8e-7f0a1b2c3d4e", "obstetrico1_tri", "2026-12-15T10:20:00-03:00", kDemoReportId,
         "Correção da data da última menstruação.",
         context("5d4c3b2a-1f0e-4d9c-8b7a-6f5e4d3c2b1a", "Beatriz Almeida", nullptr, "1992-07-15",
                 "OBSTÉTRICO 1º TRIMESTRE\nGestação tópica, única.\n\nCONCLUSÃO:\nGestação de 12 semanas e 4 dias.")},
    };
}

// A flowing line and a stroke under it, in the signature box's 600 x 250 units.
Json signature() {
    // The x values run from 70 in steps of 6 and end at 526, which gives 77 points. The sine and
    // cosine product stays within -1 and 1, so y stays between 75 and 165, inside the box and
    // above the second stroke. At x = 70 the formula gives about 139.
    Json line = Json::array();
    for (int x = 70; x <= 530; x += 6) {
        line.push_back(Json{{"x", x}, {"y", 120 + 45 * std::sin(x / 28.0) * std::cos(x / 90.0)}});
    }
    // y grows downwards, so values from 195 to 204 put this stroke below the flowing line, whose y
    // does not pass 165.
    Json under = Json::array({Json{{"x", 90}, {"y", 200}}, Json{{"x", 300}, {"y", 195}}, Json{{"x", 510}, {"y", 204}}});
    return Json{{"strokes", Json::array({std::move(line), std::move(under)})}};
}

// Samples in every state the training screen shows.
std::vector<TrainingSeed> training_samples() {
    std::vector<TrainingSeed> seeds;
    for (const char* status : {"incorporated", "redundant", "review", "failed", "processing", "queued"}) {
        // The samples differ in status alone; kind, content type and PDF are the same for the
        // whole list.
        seeds.push_back(TrainingSeed{"obstetrico1_tri", status, "application/pdf", demo_report_pdf()});
    }
    return seeds;
}

}  // namespace

// Both route installers get a copy of the same `signed_in` check, so a token that opens the
// reports also opens the training samples. `records` is taken by reference and extended, not
// replaced.
void install_demo_showcase(FakeService& service, DemoRecords& records, SignedIn signed_in) {
    add_demo_records(records,
                     {clinic("7c8d9e0f-1a2b-4c3d-8e4f-5a6b7c8d9e0f", "Plantão", "Centro de Diagnóstico Vale do Paraíba",
                             "Rua Sete de Setembro, 250 - Centro, São José dos Campos/SP", "(12) 3900-2500",
                             "agenda@cdvale.com.br")},
                     {patient("3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f", "Ana Beatriz Carvalho", "987.654.321-00",
                              "1992-07-21"),
                      patient("4d5e6f7a-8b9c-4d0e-9f1a-2b3c4d5e6f7a", "Luíza Fernandes Rocha", nullptr, "1985-02-14"),
                      patient("5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b", "Carlos Eduardo Nunes", "111.444.777-35",
                              "1960-09-30")},
                     signature());

    // In place of the one report the demo script starts with.
    install_report_routes(service, signed_in, issued_reports());
    // In place of the empty training the demo script starts with.
    install_training_routes(service, signed_in, training_samples());
}

}  // namespace sormavine::test
