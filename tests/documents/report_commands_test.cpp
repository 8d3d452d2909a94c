// The report commands against the loopback fake: what each one sends, what
// it checks first, and how the service's answers come back.
#include <gtest/gtest.h>

#include "commands/report_commands.h"
#include "report_fixture.h"

namespace sormavine {
namespace {

using test::error_of;
using test::FakeReply;
using test::kReportId;
using test::pdf_reply;
using test::RecordedRequest;
using test::reply_of;
namespace c = commands;

const Json kContext = {{"report_kind", "obstetrico_1t"}, {"patient_id", "00000000-0000-0000-0000-000000000000"}};
const Json kExtracted = {{"ccn_mm", 62.5}, {"notes", "ok"}};
// make leaves status and issues unset, so comparing a whole error with this one also proves that
// no service status was attached. kIncompleteError carries the same code, bad_request, so the
// message is what tells the two refusals apart.
const CommandError kContextError =
    CommandError::make("bad_request", "Selecione a paciente e o tipo de laudo antes de continuar.");
const CommandError kIncompleteError = CommandError::make(
    "bad_request", "A tentativa de emissão está incompleta. Volte à conferência e tente novamente.");

// The smallest input generate accepts: none of the optional members, and emission_id in upper case
// so that the request body can show it rewritten in lower case. Each call returns a new value,
// which lets a test add or overwrite members without affecting the others.
Json generate_input() {
    return Json{{"emission_id", "7C9E6679-7425-40DE-944B-E07FC1F90AE7"}, {"context", kContext},
                {"extracted", kExtracted}};
}

class ReportCommands : public test::CommandHarness {
protected:
    // These helpers go through outcome by command name, so decoding of the input argument is part
    // of what they test. The builder, history and open commands are called directly with state
    // instead, and skip that step.
    CommandOutcome recalculate(Json input) { return outcome("recalculate_report", {{"input", std::move(input)}}); }
    CommandOutcome validate(Json input) { return outcome("validate_report", {{"input", std::move(input)}}); }
    CommandOutcome generate(Json input) { return outcome("generate_report", {{"input", std::move(input)}}); }
};

TEST_F(ReportCommands, EngineRequestsSendTheirBodiesAndPassRepliesThrough) {
    // The member named unexpected is there to show that a reply is handed back whole, not reduced
    // to the members the client knows.
    const Json answer = {{"ready", true}, {"issues", Json::array()}, {"unexpected", {1, 2}}};
    struct Case {
        const char* name;
        std::function<CommandOutcome()> call;
        const char* path;
        Json body;
    };
    Json builder_input = {{"body", "texto"}, {"style_guide", nullptr}};  // no report_kind: the service decides
    // The expected bodies fix three rules. Unknown members such as extra are dropped, absent
    // optional members are sent as explicit nulls, and ids are written in lower case with hyphens
    // whatever form they came in. The two builder calls differ: their input is the body,
    // unchanged, even when it is null.
    const std::vector<Case> cases = {
        {"recalculate", [&] { return recalculate({{"context", kContext}, {"extracted", kExtracted}, {"extra", 1}}); },
         "recalculate", {{"context", kContext}, {"extracted", kExtracted}}},
        {"validate, optional members absent",
         [&] { return validate({{"context", kContext}, {"extracted", kExtracted}}); },
         "validate-report",
         {{"context", kContext}, {"extracted", kExtracted}, {"conclusion_override", nullptr},
          {"supersedes_report_id", nullptr}, {"clinic_id", nullptr}}},
        {"validate, positional with upper-case ids",
         [&] {
             // An array is read by position: context, extracted, conclusion_override,
             // supersedes_report_id, clinic_id. The first id comes in braces and the second
             // without hyphens; they differ in the last digit, d and e, so swapping the two
             // positions would fail the body check.
             return validate(Json::array({kContext, kExtracted, "Conclusão própria",
                                                            "{A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D}",
                                                            "A1B2C3D4E5F64A7B8C9D0E1F2A3B4C5E"}));
         },
         "validate-report",
         {{"context", kContext}, {"extracted", kExtracted}, {"conclusion_override", "Conclusão própria"},
          {"supersedes_report_id", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"},
          {"clinic_id", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5e"}}},
        {"conclusion", [&] { return c::builder_conclusion(*state, builder_input); }, "me/report-builder/conclusion",
         builder_input},
        {"measurements", [&] { return c::builder_measurements(*state, nullptr); }, "me/report-builder/measurements",
         nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Two cases post to validate-report, so without this the second would find two recorded
        // requests and fail the size check.
        service.clear_requests();
        service.reply("POST", k.path, FakeReply::json(200, answer));
        auto outcome = k.call();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(reply_of(outcome), answer);
        auto seen = service.requests_to("POST", k.path);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].json(), k.body);
        EXPECT_EQ(seen[0].bearer(), "old");
    }
}

TEST_F(ReportCommands, ContextIsCheckedBeforeAnyRequest) {
    // A context fails when it is not an object, when report_kind is not a string or is blank, or
    // when patient_id is missing or empty. Blank includes Unicode white space, not just ASCII. All
    // of these give the same command error, not an argument refusal, even where the JSON type is
    // wrong.
    const std::vector<Json> contexts = {
        Json::array({"obstetrico_1t", "p1"}),
        "obstetrico_1t",
        nullptr,
        {{"report_kind", "   "}, {"patient_id", "p1"}},
        {{"report_kind", "\xE3\x80\x80\t"}, {"patient_id", "p1"}},  // ideographic space and tab
        {{"report_kind", 7}, {"patient_id", "p1"}},
        {{"report_kind", "obstetrico_1t"}},
        {{"report_kind", "obstetrico_1t"}, {"patient_id", ""}},
    };
    for (const auto& context : contexts) {
        SCOPED_TRACE(context.dump());
        // The list is built before the loop body starts, so all three commands have already run
        // when the first outcome is checked. The lambda is called on the spot to alter a fresh
        // generate input.
        for (auto outcome : {recalculate({{"context", context}, {"extracted", kExtracted}}),
                             validate({{"context", context}, {"extracted", kExtracted}}),
                             generate([&] {
                                 Json input = generate_input();
                                 input["context"] = context;
                                 // On its own, a rectification without supersedes_report_id gives
                                 // kIncompleteError, as PairsMustComeWhole shows. Getting
                                 // kContextError here therefore proves the order of the two
                                 // checks.
                                 input["rectification"] = "adendo";  // the context fails first
                                 return input;
                             }())}) {
            ASSERT_NE(error_of(outcome), nullptr);
            EXPECT_EQ(*error_of(outcome), kContextError);
        }
    }
    // Nothing clears the recorder in the loop, so this covers all 24 calls: eight contexts through
    // three commands.
    EXPECT_TRUE(service.requests().empty());

    service.reply("POST", "recalculate", FakeReply::json(200, Json::object()));
    // The lower bound of the check: a kind with spaces around it passes because something is left
    // between them, the patient id need not be a UUID, and extracted may be null.
    auto minimal = recalculate(
        {{"context", {{"report_kind", " x "}, {"patient_id", "y"}}}, {"extracted", nullptr}});
    EXPECT_TRUE(minimal.has_value());
}

TEST_F(ReportCommands, InputsThatDoNotDecodeAreRefusedAsArguments) {
    // One fault of each sort: a required member missing (extracted, then emission_id), an id that
    // is not a UUID, and a proof that is not a string. The context is valid in all four, so the
    // refusal cannot come from the context check.
    for (auto outcome : {validate({{"context", kContext}}),
                         validate({{"context", kContext}, {"extracted", 1}, {"clinic_id", "nope"}}),
                         generate({{"context", kContext}, {"extracted", kExtracted}}),
                         generate([] {
                             Json input = generate_input();
                             input["extraction_proof"] = 5;
                             return input;
                         }())}) {
        ASSERT_FALSE(outcome.has_value());
        // The error side holds either a CommandError or an ArgumentRefusal. Input that cannot be
        // decoded must end as the second, unlike a bad context, which decodes and is then refused
        // with a message for the user.
        EXPECT_TRUE(std::holds_alternative<ArgumentRefusal>(outcome.error()));
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ReportCommands, ServiceRefusalsKeepTheirCodeMessageIssuesAndStatus) {
    const Json issues = Json::array({{{"severity", "error"}, {"field", "ccn_mm"}, {"message", "Obrigatório."}}});
    struct Case {
        unsigned status;
        Json body;
        CommandError expected;
    };
    // Builds the expected error in full, because make sets neither status nor issues and the
    // comparison below covers both.
    auto with = [](const char* code, const char* message, std::uint16_t status, std::optional<Json> issues) {
        CommandError error = CommandError::make(code, message);
        error.status = status;
        error.issues = std::move(issues);
        return error;
    };
    const std::vector<Case> cases = {
        {402, {{"error", "insufficient_credits"}, {"message", "Saldo insuficiente."}},
         with("insufficient_credits", "Saldo insuficiente.", 402, std::nullopt)},
        {409, {{"error", "emission_conflict"}, {"message", "Emissão em andamento."}},
         with("emission_conflict", "Emissão em andamento.", 409, std::nullopt)},
        {422, {{"error", "missing_required_fields"}, {"message", "Faltam campos."}, {"issues", issues}},
         with("missing_required_fields", "Faltam campos.", 422, issues)},
    };
    // A full store: a refused emission that stored a PDF would push out the oldest.
    std::vector<Uuid> held;
    // Filling the store to kCapacity makes a stray insert visible: one more entry would evict a
    // held handle, and the lookup after the loop would miss it.
    for (std::size_t i = 0; i < PdfStore::kCapacity; ++i) {
        auto handle = state->pdf_store.insert(PdfDownload{Uuid::new_v4(), std::nullopt, std::nullopt, {'%', 'P', 'D', 'F', '-'}});
        ASSERT_TRUE(handle.has_value());
        held.push_back(handle->handle);
    }
    for (const auto& k : cases) {
        SCOPED_TRACE(k.status);
        // Both routes give the same refusal, so emission and validation are shown to translate it
        // alike. The next case relies on its reply replacing this one.
        service.reply("POST", "generate-report", FakeReply::json(k.status, k.body));
        service.reply("POST", "validate-report", FakeReply::json(k.status, k.body));
        for (auto outcome : {generate(generate_input()),
                             validate({{"context", kContext}, {"extracted", kExtracted}})}) {
            ASSERT_NE(error_of(outcome), nullptr);
            EXPECT_EQ(*error_of(outcome), k.expected);
        }
    }
    for (const auto& handle : held) EXPECT_TRUE(state->pdf_store.get(handle).has_value());
}

TEST_F(ReportCommands, GenerateSendsAllNineMembersAndStoresThePdf) {
    FakeReply reply = pdf_reply("%PDF-1.7 emitted");
    // The amounts are read as whole numbers. A leading plus is accepted, so +1500 becomes 1500,
    // while 1.5 is not an integer and ends as null without failing the emission.
    reply.headers.emplace_back("X-Sormavine-Charged-Cents", "+1500");
    reply.headers.emplace_back("X-Sormavine-Balance-Cents", "1.5");
    service.reply("POST", "generate-report", reply);
    Json input = generate_input();
    // conclusion_override, supersedes_report_id and rectification are left out on purpose and must
    // appear as nulls in the body. The original comes with its proof because either one alone
    // would be refused.
    input["extracted_original"] = {{"ccn_mm", 61}};
    input["extraction_proof"] = "proof";
    input["clinic_id"] = "A1B2C3D4E5F64A7B8C9D0E1F2A3B4C5E";
    input["ignored"] = true;

    auto outcome = generate(input);
    ASSERT_TRUE(outcome.has_value()) << error_of(outcome)->code;
    auto seen = service.requests_to("POST", "generate-report");
    ASSERT_EQ(seen.size(), 1u);
    // Comparing the whole object also proves that the ignored member was not sent. Both ids are
    // expected in lower case with hyphens, although the input has one in upper case and one
    // without hyphens.
    EXPECT_EQ(seen[0].json(), (Json{{"emission_id", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
                                    {"context", kContext},
                                    {"extracted", kExtracted},
                                    {"extracted_original", {{"ccn_mm", 61}}},
                                    {"extraction_proof", "proof"},
                                    {"conclusion_override", nullptr},
                                    {"supersedes_report_id", nullptr},
                                    {"rectification", nullptr},
                                    {"clinic_id", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5e"}}));

    // The raw text is kept because member order is lost to a comparison of parsed JSON; the check
    // below needs handle to be written first.
    std::string text = outcome->text();
    Json handle = reply_of(outcome);
    std::string id = handle["handle"];
    EXPECT_EQ(text.find("{\"handle\":"), 0u) << text;
    EXPECT_EQ(handle["url"], "sormavine-pdf://localhost/" + id);
    // The report id comes from the X-Sormavine-Report-Id header that pdf_reply adds, and the file
    // name is derived from it.
    EXPECT_EQ(handle["reportId"], kReportId);
    EXPECT_EQ(handle["fileName"], std::string("laudo-") + kReportId + ".pdf");
    EXPECT_EQ(handle["chargedCents"], 1500);
    EXPECT_TRUE(handle["balanceCents"].is_null());
    // The reply carries no PDF bytes, just a handle to them. Looking that handle up in the store
    // must give back exactly the body the service sent.
    auto bytes = state->pdf_store.get(*Uuid::parse(id));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string((*bytes)->begin(), (*bytes)->end()), "%PDF-1.7 emitted");
}

TEST_F(ReportCommands, PairsMustComeWhole) {
    service.reply("POST", "generate-report", pdf_reply("%PDF-1.7"));
    struct Case {
        const char* name;
        Json members;
        bool passes;
    };
    // The pairs are extracted_original with extraction_proof, and rectification with
    // supersedes_report_id. A null counts as absent: a null original without proof passes, but a
    // real original with a null proof is half a pair and is refused.
    const std::vector<Case> cases = {
        {"neither pair", Json::object(), true},
        {"original as null without proof", {{"extracted_original", nullptr}}, true},
        {"original without proof", {{"extracted_original", {{"a", 1}}}}, false},
        {"original with proof null", {{"extracted_original", {{"a", 1}}}, {"extraction_proof", nullptr}}, false},
        {"proof without original", {{"extraction_proof", "p"}}, false},
        {"rectification without report", {{"rectification", "adendo"}}, false},
        {"report without rectification", {{"supersedes_report_id", kReportId}}, false},
        {"rectification with report", {{"rectification", "correcao"}, {"supersedes_report_id", kReportId}}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        service.clear_requests();
        Json input = generate_input();
        // update copies the case's members over the valid input, so the pair is the one thing that
        // varies between cases.
        input.update(k.members);
        auto outcome = generate(input);
        if (k.passes) {
            EXPECT_TRUE(outcome.has_value());
            EXPECT_EQ(service.count("POST", "generate-report"), 1u);
        } else {
            ASSERT_NE(error_of(outcome), nullptr);
            EXPECT_EQ(*error_of(outcome), kIncompleteError);
            EXPECT_TRUE(service.requests().empty());
        }
    }
}

TEST_F(ReportCommands, GenerateRetriesOnceAfterOneRefresh) {
    // The route answers by token: old gets a 401 and new gets the PDF. Success is therefore
    // possible only if the client refreshes and then sends the request again with the token from
    // the refresh reply.
    service.route("POST", "generate-report", [](const RecordedRequest& request) {
        if (request.bearer() == "new") return pdf_reply("%PDF-1.7 after refresh");
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    service.reply("POST", "auth/refresh", FakeReply::json(200, {{"access_token", "new"},
                                                                {"refresh_token", "refresh-new"},
                                                                {"expires_in_seconds", 900},
                                                                {"needs_onboarding", false},
                                                                {"user", {{"id", "u1"}, {"role", "physician"}}}}));
    auto outcome = generate(generate_input());
    ASSERT_TRUE(outcome.has_value()) << error_of(outcome)->code;
    EXPECT_EQ(service.count("POST", "auth/refresh"), 1u);
    auto seen = service.requests_to("POST", "generate-report");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bearer(), "old");
    EXPECT_EQ(seen[1].bearer(), "new");
    // The raw bodies must match byte for byte. That includes emission_id, so the second attempt
    // names the same emission instead of starting another.
    EXPECT_EQ(seen[0].body, seen[1].body);
}

TEST_F(ReportCommands, AnIssuedReportWithoutAUsablePdfSaysNotToEmitAgain) {
    // This differs from an ordinary failure because the service answered 200: the report exists
    // and may have been charged, so the message has to steer the user away from a second emission.
    const CommandError issued = CommandError::make(
        "report_issued_but_unavailable",
        "O laudo foi emitido e pode ter sido cobrado, mas o PDF não pôde ser aberto. Não gere novamente: recupere a "
        "cópia no Histórico.");
    // Three ways a 200 can be unusable: a body that is not a PDF despite its content type, no
    // report id header, and a report id that is not a UUID.
    for (const FakeReply& reply : {pdf_reply("<html>erro</html>"), pdf_reply("%PDF-1.7", std::nullopt),
                                   pdf_reply("%PDF-1.7", std::string("laudo-42"))}) {
        service.reply("POST", "generate-report", reply);
        auto outcome = generate(generate_input());
        ASSERT_NE(error_of(outcome), nullptr);
        EXPECT_EQ(*error_of(outcome), issued);
        // The command must not retry by itself either, since a repeat could emit again. The
        // recorder is cleared after each reply so that the count stays at one.
        EXPECT_EQ(service.count("POST", "generate-report"), 1u);
        service.clear_requests();
    }
}

TEST_F(ReportCommands, OpenReportPdfUsesTheRequestedIdAndANewHandleEachTime) {
    const std::string path = std::string("reports/") + kReportId + "/pdf";
    // No report id header is sent, which generate would treat as an unusable reply. Here the id is
    // already known from the argument, so opening must still succeed.
    service.reply("GET", path, pdf_reply("%PDF-1.7 copy", std::nullopt));
    // The same id as kReportId in another spelling; the path and the reportId of the reply must
    // still use the lower-case, hyphenated form.
    Uuid report = *Uuid::parse("0D3F7A529C1B4E2A8B6D5F4E3C2B1A09");
    std::vector<Json> handles;
    // Five opens go one past what the store keeps. The first handle is evicted and the second
    // survives, so the checks below hold only while four PDFs are retained.
    for (int i = 0; i < 5; ++i) {
        auto outcome = c::open_report_pdf(*state, report);
        ASSERT_TRUE(outcome.has_value()) << error_of(outcome)->code;
        handles.push_back(reply_of(outcome));
    }
    EXPECT_EQ(service.count("GET", path), 5u);
    EXPECT_EQ(handles[0]["reportId"], kReportId);
    EXPECT_EQ(handles[0]["fileName"], std::string("laudo-") + kReportId + ".pdf");
    EXPECT_TRUE(handles[0]["chargedCents"].is_null());
    EXPECT_NE(handles[0]["handle"], handles[1]["handle"]);
    EXPECT_FALSE(state->pdf_store.get(*Uuid::parse(handles[0]["handle"].get<std::string>())).has_value());
    EXPECT_TRUE(state->pdf_store.get(*Uuid::parse(handles[1]["handle"].get<std::string>())).has_value());

    // No emission is at stake when a copy is fetched, so a body that is not a PDF gets its own
    // code and not the warning against generating again.
    service.reply("GET", path, pdf_reply("not a pdf"));
    auto refused = c::open_report_pdf(*state, report);
    ASSERT_NE(error_of(refused), nullptr);
    EXPECT_EQ(error_of(refused)->code, "report_copy_unavailable");
}

TEST_F(ReportCommands, HistoryAndRevisionPassTheServiceJsonThrough) {
    // This is nothing like a list of reports. It must come back untouched, because the client
    // checks that the history is JSON but not what it contains.
    const Json odd = Json::array({1, "two"});
    service.reply("GET", "me/reports", FakeReply::json(200, odd));
    const std::string revision_path = std::string("reports/") + kReportId + "/revision";
    const Json revision = {{"report_id", kReportId}, {"clinic", nullptr}};
    service.reply("GET", revision_path, FakeReply::json(200, revision));

    EXPECT_EQ(reply_of(c::get_report_history(*state)), odd);
    EXPECT_EQ(reply_of(c::get_report_revision(*state, *Uuid::parse("{0D3F7A52-9C1B-4E2A-8B6D-5F4E3C2B1A09}"))),
              revision);
    auto seen = service.requests_to("GET", revision_path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "include_clinic=true");
    EXPECT_EQ(seen[0].bearer(), "old");

    // Passing through still requires JSON: a 200 with an HTML page must become an error and not
    // reach the caller as text.
    service.reply("GET", "me/reports", FakeReply::text(200, "<html>"));
    auto broken = c::get_report_history(*state);
    ASSERT_NE(error_of(broken), nullptr);
    EXPECT_EQ(error_of(broken)->code, "invalid_server_response");
}

TEST_F(ReportCommands, WithoutASessionNothingIsSent) {
    // With no access token the commands must stop before the network. The expected error has no
    // status, which sets it apart from a 401 sent by the service; the generate input is valid, so
    // nothing else can refuse it.
    state->api->set_access_token(std::nullopt);
    for (auto outcome : {c::get_report_history(*state), generate(generate_input()),
                         c::open_report_pdf(*state, Uuid::new_v4())}) {
        ASSERT_NE(error_of(outcome), nullptr);
        EXPECT_EQ(*error_of(outcome), CommandError::make("unauthorized", "Entre novamente para continuar."));
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace sormavine
