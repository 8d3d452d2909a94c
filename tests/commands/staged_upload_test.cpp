// Uploads of staged files (worksheet reading, template import, training
// samples) and the other template and training commands, checked at the fake.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/session_fixture.h"
#include "commands/command_harness.h"
#include "files/exam_files.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// Runs upload, template and training commands through the harness and checks both ends: the JSON a
// command replies with and the requests the fake service recorded. Upload tests put bytes into the
// registry held by `state`, pass the returned ids to a command, then split the recorded form back
// into parts and compare them. Routes must be set on the fake before the call that needs them,
// because the command runs to its reply inside `call`. The registry and the request log carry over
// from one call to the next within a test, so counts include earlier calls.
const Json kContext = {{"report_kind", "obstetrico"}, {"patient_id", "p-1"}, {"extra", {{"b", 1}, {"a", 2}}}};

// Shared by the tests below: the registry and the fake come from the harness, and these helpers
// add staging by hand, id lists and form decoding.
class StagedUploads : public CommandHarness {
protected:
    // Writes straight into the registry under a fresh id, with no file picked or read from disk.
    // Content and type are taken as given, so a few letters can stand as a JPEG and any byte, NUL
    // included, can be staged.
    Uuid stage(std::string bytes, std::string name, std::string mime) {
        Uuid id = Uuid::new_v4();
        state->staged_files.stage(
            {{id, StagedFile{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(name), std::move(mime)}}});
        return id;
    }
    std::size_t staged_count() {
        return state->staged_files.snapshot().size();
    }
    // Keeps the given order and any duplicates, since both are things the commands are tested on.
    static Json ids_of(std::initializer_list<Uuid> ids) {
        Json out = Json::array();
        for (const auto& id : ids) out.push_back(id.to_string());
        return out;
    }
    // A missing Content-Type or a body that does not parse marks the test failed and yields an
    // empty list. The caller still needs its own size check before indexing.
    static std::vector<FormPart> parts_of(const RecordedRequest& request) {
        auto parts = parse_form_data(request.header("Content-Type").value_or(""), request.body);
        EXPECT_TRUE(parts.has_value());
        return parts.value_or(std::vector<FormPart>{});
    }
    // The check on `ok` does not stop the test, so a call that wrongly succeeds still has its
    // reply parsed and compared, which shows what came back.
    static Json error_json(const CommandReply& reply) {
        EXPECT_FALSE(reply.ok);
        return Json::parse(reply.json_text);
    }
};

// File name and type are optional so that absent differs from empty: a text part must have neither
// attribute, and passing nullopt checks exactly that.
void expect_part(const FormPart& part, const std::string& name, const std::optional<std::string>& file_name,
                 const std::optional<std::string>& type, const std::string& data) {
    EXPECT_EQ(part.name, name);
    EXPECT_EQ(part.file_name, file_name);
    EXPECT_EQ(part.content_type, type);
    EXPECT_EQ(part.data, data);
}

TEST_F(StagedUploads, WorksheetSendsImagesInTheOrderOfIdsThenTheContext) {
    Uuid a = stage("jpeg-a", "exame 1.jpg", "image/jpeg");
    Uuid pdf = stage("%PDF-1.4 planilha", "Planilha Morfológica.pdf", "application/pdf");
    // The explicit length is needed: built from the literal alone, the string would end at the
    // leading NUL and be empty. The six bytes also hold a line break followed by two dashes, the
    // way a form delimiter starts, so they show that file data is carried untouched.
    Uuid b = stage(std::string("\0\r\n--x", 6), "b.jpg", "image/jpeg");
    service.reply("POST", "process-worksheet", FakeReply::json(200, {{"extracted", {{"ccn", 12}}}}));

    // The ids run b, pdf, a while the files were staged a, pdf, b. Parts sent in staging order
    // would therefore fail the checks below.
    auto reply = call("process_worksheet", {{"ids", ids_of({b, pdf, a})}, {"context", kContext}});
    ASSERT_TRUE(reply.ok) << reply.json_text;
    EXPECT_EQ(Json::parse(reply.json_text), (Json{{"extracted", {{"ccn", 12}}}}));
    auto sent = service.requests_to("POST", "process-worksheet");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bearer(), "old");
    auto parts = parts_of(sent[0]);
    ASSERT_EQ(parts.size(), 4u);
    expect_part(parts[0], "image", "b.jpg", "image/jpeg", std::string("\0\r\n--x", 6));
    expect_part(parts[1], "image", "Planilha Morfológica.pdf", "application/pdf", "%PDF-1.4 planilha");
    expect_part(parts[2], "image", "exame 1.jpg", "image/jpeg", "jpeg-a");
    // Compared as text, not as JSON, so the key order counts: keys come out sorted at both levels,
    // although `kContext` names `report_kind` first and `b` before `a`.
    expect_part(parts[3], "context", std::nullopt, std::nullopt,
                R"({"extra":{"a":2,"b":1},"patient_id":"p-1","report_kind":"obstetrico"})");

    // The files stay staged: the same reading can be sent again.
    EXPECT_EQ(staged_count(), 3u);
    // Sends a again after it was already part of a successful upload. The count of two below
    // includes the first request.
    ASSERT_TRUE(call("process_worksheet", {{"ids", ids_of({a})}, {"context", kContext}}).ok);
    EXPECT_EQ(service.count("POST", "process-worksheet"), 2u);
}

TEST_F(StagedUploads, TrainingUploadHasNoTextPartAndRepeatsARepeatedId) {
    Uuid a = stage("one", "a.jpg", "image/jpeg");
    Uuid pdf = stage("%PDF-two", "b.pdf", "application/pdf");
    service.reply("POST", "me/training/obstetrico2_tri_doppler", FakeReply::json(200, {{"revision", 3}}));
    // The same id twice is accepted here and gives three parts from two files, whereas the
    // worksheet and template commands refuse duplicates. The kind travels in the path, which is
    // why no text part follows the images.
    auto reply = call("upload_training", {{"ids", ids_of({a, pdf, a})}, {"reportKind", "obstetrico2_tri_doppler"}});
    ASSERT_TRUE(reply.ok) << reply.json_text;
    EXPECT_EQ(reply.json_text, R"({"revision":3})");
    auto parts = parts_of(service.requests_to("POST", "me/training/obstetrico2_tri_doppler").at(0));
    ASSERT_EQ(parts.size(), 3u);
    expect_part(parts[0], "image", "a.jpg", "image/jpeg", "one");
    expect_part(parts[1], "image", "b.pdf", "application/pdf", "%PDF-two");
    expect_part(parts[2], "image", "a.jpg", "image/jpeg", "one");
}

TEST_F(StagedUploads, TemplateImportSendsTheKindUnchangedAfterThePhotos) {
    Uuid a = stage("photo", "p.jpg", "image/jpeg");
    service.reply("POST", "me/report-templates/import", FakeReply::json(200, {{"id", "t-1"}}));
    // Neither value would pass as a training kind, which is refused when empty or accented. For an
    // import the kind is plain form data, so both must arrive byte for byte, and the empty one
    // still gets its own part.
    for (const std::string kind : {"", "Obstétrico Doppler"}) {
        // Without this, `at(0)` in the second round would read the request of the first.
        service.clear_requests();
        auto reply = call("import_report_template", {{"ids", ids_of({a})}, {"reportKind", kind}});
        ASSERT_TRUE(reply.ok) << reply.json_text;
        auto parts = parts_of(service.requests_to("POST", "me/report-templates/import").at(0));
        ASSERT_EQ(parts.size(), 2u);
        expect_part(parts[0], "image", "p.jpg", "image/jpeg", "photo");
        expect_part(parts[1], "report_kind", std::nullopt, std::nullopt, kind);
    }
}

TEST_F(StagedUploads, FileNamesCannotBreakTheForm) {
    // Written raw, the quote would close the file name and the line break would start a header of
    // its own, giving the part a second Content-Type.
    Uuid id = stage("x", "a\"b\r\nContent-Type: text/html\r\n.pdf", "application/pdf");
    service.reply("POST", "process-worksheet", FakeReply::json(200, Json::object()));
    ASSERT_TRUE(call("process_worksheet", {{"ids", ids_of({id})}, {"context", kContext}}).ok);
    auto parts = parts_of(service.requests_to("POST", "process-worksheet").at(0));
    ASSERT_EQ(parts.size(), 2u);
    // Just the quote, CR and LF are escaped, as %22, %0D and %0A; spaces, colon and slash stay.
    // The type is still the staged one, not the text/html inside the name.
    expect_part(parts[0], "image", "a%22b%0D%0AContent-Type: text/html%0D%0A.pdf", "application/pdf", "x");
}

TEST_F(StagedUploads, ARetryAfterA401SendsTheSamePartsAgain) {
    Uuid a = stage("first", "a.jpg", "image/jpeg");
    Uuid b = stage("second", "b.pdf", "application/pdf");
    // The queued 401 is used up by the first attempt, and the standing 200 set next answers the
    // second. In between, the client trades its session at `auth/refresh` for the token "new".
    service.enqueue("POST", "process-worksheet", FakeReply::error(401, "unauthorized", "Token expirado."));
    service.reply("POST", "process-worksheet", FakeReply::json(200, {{"ok", true}}));
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));

    auto reply = call("process_worksheet", {{"ids", ids_of({a, b})}, {"context", kContext}});
    ASSERT_TRUE(reply.ok) << reply.json_text;
    auto sent = service.requests_to("POST", "process-worksheet");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bearer(), "old");
    EXPECT_EQ(sent[1].bearer(), "new");
    auto first = parts_of(sent[0]);
    auto second = parts_of(sent[1]);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), first.size());
    // Compares decoded parts, not raw bodies, so the two attempts are free to use different form
    // boundaries.
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        expect_part(second[i], first[i].name, first[i].file_name, first[i].content_type, first[i].data);
    }
}

TEST_F(StagedUploads, AFileDiscardedDuringTheUploadIsStillSentWhole) {
    // Large enough that a body cut short or filled from released memory would show up in the
    // comparison at the end.
    const std::string bytes(300000, 'z');
    Uuid id = stage(bytes, "a.jpg", "image/jpeg");
    // The reply waits until the file is gone from the registry.
    service.route("POST", "process-worksheet", [&](const RecordedRequest&) {
        discard_staged_file(state->staged_files, id);
        return FakeReply::json(200, Json::object());
    });
    ASSERT_TRUE(call("process_worksheet", {{"ids", ids_of({id})}, {"context", kContext}}).ok);
    // Zero proves that the handler really discarded the file while the call was pending. The bytes
    // must therefore have been held by the upload itself and not looked up again by id.
    EXPECT_EQ(staged_count(), 0u);
    EXPECT_EQ(parts_of(service.requests_to("POST", "process-worksheet").at(0)).at(0).data, bytes);
}

TEST_F(StagedUploads, AStalledUploadEndsWithinTheClientLimit) {
    Uuid id = stage("x", "a.jpg", "image/jpeg");
    FakeReply stall;
    stall.stall = true;
    service.reply("POST", "process-worksheet", stall);
    auto started = std::chrono::steady_clock::now();
    auto reply = call("process_worksheet", {{"ids", ids_of({id})}, {"context", kContext}});
    EXPECT_EQ(error_json(reply).at("code"), "network_error");
    // An upper bound with slack, measured on a steady clock so that a change of system time cannot
    // disturb it. It catches a call that hangs, not the exact limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    // A failed upload must not consume the file, or the user would have to select it again before
    // retrying.
    EXPECT_EQ(staged_count(), 1u);
}

// Each refused call: its error and no request at the fake.
TEST_F(StagedUploads, RefusalsBeforeAnyRequest) {
    Uuid img = stage("img", "a.jpg", "image/jpeg");
    Uuid pdf = stage("%PDF-", "b.pdf", "application/pdf");
    Uuid gone = stage("x", "c.jpg", "image/jpeg");
    // Leaves an id that was valid once, to go with the random ids in `six` that never were.
    ASSERT_TRUE(call("discard_worksheet_file", {{"id", gone.to_string()}}).ok);
    std::vector<Uuid> big;
    // Each file is far below 12 MiB, but five of them make 5 × 2,516,583 = 12,582,915 bytes, three
    // more than 12 MiB (12,582,912). This isolates the limit on the sum from the limit on one
    // file.
    for (int i = 0; i < 5; ++i) big.push_back(stage(std::string(2516583, 'b'), "big.jpg", "image/jpeg"));
    Json big_ids = Json::array();
    for (const auto& id : big) big_ids.push_back(id.to_string());
    // Four of these ids were never staged, yet the expected errors are about the count. The number
    // of ids is thus checked before any lookup in the registry.
    Json six = ids_of({img, pdf, Uuid::new_v4(), Uuid::new_v4(), Uuid::new_v4(), Uuid::new_v4()});
    // A patient id of spaces counts as no patient.
    const Json bad_context = {{"report_kind", "obstetrico"}, {"patient_id", "  "}};

    const std::string worksheet_count = "Selecione entre 1 e 5 arquivos distintos.";
    const std::string photos = "Use de uma a cinco fotos distintas.";
    const std::string kind = "Tipo de laudo inválido.";
    // Several cases break two rules at once to pin the order of checks: a bad context is reported
    // before an empty id list, and a bad training kind before one too. Swapping those checks in a
    // command changes the message the user sees.
    struct Case {
        std::string command;
        Json args;
        std::string code;
        std::string message;
    } cases[] = {
        {"process_worksheet", {{"ids", Json::array()}, {"context", "texto"}}, "bad_request",
         "Selecione a paciente e o tipo de laudo antes de continuar."},
        {"process_worksheet", {{"ids", ids_of({img})}, {"context", bad_context}}, "bad_request",
         "Selecione a paciente e o tipo de laudo antes de continuar."},
        {"process_worksheet", {{"ids", Json::array()}, {"context", kContext}}, "invalid_file", worksheet_count},
        {"process_worksheet", {{"ids", six}, {"context", kContext}}, "invalid_file", worksheet_count},
        {"process_worksheet", {{"ids", ids_of({img, img})}, {"context", kContext}}, "invalid_file", worksheet_count},
        {"process_worksheet", {{"ids", ids_of({gone})}, {"context", kContext}}, "staged_file_not_found",
         "Selecione os arquivos do exame novamente."},
        {"process_worksheet", {{"ids", big_ids}, {"context", kContext}}, "staged_file_not_found",
         "Selecione os arquivos do exame novamente."},
        {"import_report_template", {{"ids", Json::array()}, {"reportKind", "x"}}, "invalid_file", photos},
        {"import_report_template", {{"ids", six}, {"reportKind", "x"}}, "invalid_file", photos},
        {"import_report_template", {{"ids", ids_of({img, img})}, {"reportKind", "x"}}, "invalid_file", photos},
        {"import_report_template", {{"ids", ids_of({img, gone})}, {"reportKind", "x"}}, "invalid_file",
         "Selecione as fotos novamente."},
        {"import_report_template", {{"ids", big_ids}, {"reportKind", "x"}}, "invalid_file",
         "Selecione as fotos novamente."},
        {"import_report_template", {{"ids", ids_of({img, pdf})}, {"reportKind", "x"}}, "invalid_file",
         "Selecione fotos do laudo de exemplo."},
        {"get_training", {{"reportKind", "Obstetrico2_tri_doppler"}}, "invalid_request", kind},
        {"get_training", {{"reportKind", "obstetrico2-tri-doppler"}}, "invalid_request", kind},
        {"get_training", {{"reportKind", ""}}, "invalid_request", kind},
        {"get_training", {{"reportKind", std::string(81, 'a')}}, "invalid_request", kind},
        {"get_training", {{"reportKind", "obstétrico"}}, "invalid_request", kind},
        {"get_training", {{"reportKind", "../me"}}, "invalid_request", kind},
        {"upload_training", {{"ids", Json::array()}, {"reportKind", "Bad Kind"}}, "invalid_request", kind},
        {"upload_training", {{"ids", Json::array()}, {"reportKind", "obstetrico"}}, "invalid_file",
         "Envie até cinco arquivos."},
        {"upload_training", {{"ids", six}, {"reportKind", "obstetrico"}}, "invalid_file", "Envie até cinco arquivos."},
        {"upload_training", {{"ids", ids_of({gone})}, {"reportKind", "obstetrico"}}, "invalid_file",
         "Selecione os arquivos novamente."},
        {"upload_training", {{"ids", big_ids}, {"reportKind", "obstetrico"}}, "invalid_file",
         "Selecione os arquivos novamente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        auto reply = call(c.command, c.args);
        // Whole-object equality also rules out a `status` key, which appears when the error came
        // from the service.
        EXPECT_EQ(error_json(reply), (Json{{"code", c.code}, {"message", c.message}}));
    }
    EXPECT_TRUE(service.requests().empty());
    // img, pdf and the five big files; `gone` was discarded at the start. Refusals leave the
    // registry as it was.
    EXPECT_EQ(staged_count(), 7u);
}

TEST_F(StagedUploads, ArgumentsThatDoNotDecodeAreRefusedByTheShell) {
    // Each entry fails on a missing argument, a wrong type or a malformed id. The revision
    // 2147483648 is one above the largest signed 32-bit value, and 1.5 is no integer. The
    // path-like id is refused for not being a UUID, so it never becomes part of a request path.
    const Json cases[] = {
        Json{{"command", "list_report_templates"}, {"args", Json::object()}},
        Json{{"command", "list_report_templates"}, {"args", {{"examples", "true"}}}},
        Json{{"command", "save_report_template"},
             {"args", {{"input", {{"revision", 2147483648LL}, {"name", "n"}, {"report_kind", "k"}, {"body", "b"}}}}}},
        Json{{"command", "save_report_template"},
             {"args", {{"input", {{"revision", 1.5}, {"name", "n"}, {"report_kind", "k"}, {"body", "b"}}}}}},
        Json{{"command", "save_report_template"}, {"args", {{"input", {{"name", "n"}, {"report_kind", "k"}}}}}},
        Json{{"command", "delete_report_template"}, {"args", {{"id", "not-a-uuid"}}}},
        Json{{"command", "import_report_template"}, {"args", {{"ids", "x"}, {"reportKind", "k"}}}},
        Json{{"command", "training_file"}, {"args", {{"id", 5}}}},
        Json{{"command", "retry_training"}, {"args", {{"id", "../../me"}}}},
        Json{{"command", "retry_training"}, {"args", Json::object()}},
        Json{{"command", "pick_worksheet_files"}, {"args", {{"current", {"nope"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dump());
        auto reply = call(c.at("command").get<std::string>(), c.at("args"));
        EXPECT_FALSE(reply.ok);
        // These errors are a bare JSON string, unlike the object with `code` and `message` that
        // the commands return for their own refusals.
        EXPECT_TRUE(Json::parse(reply.json_text).is_string()) << reply.json_text;
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(StagedUploads, TemplateRequests) {
    service.reply("GET", "me/report-templates", FakeReply::json(200, Json::array({{{"id", "mine"}}})));
    service.reply("GET", "me/report-templates/examples", FakeReply::json(200, Json::array({{{"id", "example"}}})));
    // The flag picks the path; the counts below confirm that each call reached its own route and
    // no other listing.
    EXPECT_EQ(call("list_report_templates", {{"examples", false}}).json_text, R"([{"id":"mine"}])");
    EXPECT_EQ(call("list_report_templates", {{"examples", true}}).json_text, R"([{"id":"example"}])");
    EXPECT_EQ(service.count("GET", "me/report-templates"), 1u);
    EXPECT_EQ(service.count("GET", "me/report-templates/examples"), 1u);

    const std::string id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    service.reply("POST", "me/report-templates", FakeReply::json(201, {{"created", true}}));
    service.reply("PUT", "me/report-templates/" + id, FakeReply::json(200, {{"updated", true}}));
    service.reply("DELETE", "me/report-templates/" + id, FakeReply::json(200, {{"deleted", true}}));
    // No id means a new template, sent with POST. The empty name is passed on as it is, and the
    // unknown field `x` must not reach the service.
    auto created = call("save_report_template", {{"input", {{"name", ""}, {"report_kind", "k"}, {"body", "b"}, {"x", 1}}}});
    EXPECT_EQ(created.json_text, R"({"created":true})");
    // Absent id and revision are sent as explicit nulls, not left out.
    EXPECT_EQ(service.requests_to("POST", "me/report-templates").at(0).json(),
              (Json{{"id", nullptr}, {"revision", nullptr}, {"name", ""}, {"report_kind", "k"}, {"body", "b"}}));
    // With an id the template is updated with PUT. The braced upper-case form is normalised to
    // lower case without braces, both in the path and in the body. A negative revision is passed
    // through.
    auto updated = call("save_report_template",
                        {{"input", {{"id", "{7C9E6679-7425-40DE-944B-E07FC1F90AE7}"}, {"revision", -1}, {"name", "n"},
                                    {"report_kind", "k"}, {"body", "b"}}}});
    EXPECT_EQ(updated.json_text, R"({"updated":true})");
    EXPECT_EQ(service.requests_to("PUT", "me/report-templates/" + id).at(0).json(),
              (Json{{"id", id}, {"revision", -1}, {"name", "n"}, {"report_kind", "k"}, {"body", "b"}}));
    EXPECT_EQ(call("delete_report_template", {{"id", id}}).json_text, R"({"deleted":true})");
    // The delete carries an empty JSON object as its body, while the retry of a training sample
    // further down sends no body at all.
    EXPECT_EQ(service.requests_to("DELETE", "me/report-templates/" + id).at(0).json(), Json::object());

    // Replaces the earlier reply on the same route. Code and message of the service pass through
    // unchanged, and the HTTP status is added.
    service.reply("DELETE", "me/report-templates/" + id, FakeReply::error(404, "not_found", "Modelo não encontrado."));
    EXPECT_EQ(error_json(call("delete_report_template", {{"id", id}})),
              (Json{{"code", "not_found"}, {"message", "Modelo não encontrado."}, {"status", 404}}));
}

TEST_F(StagedUploads, TrainingRequests) {
    // Eighty characters is the longest kind accepted; the refusal cases above use 81.
    const std::string kind80(80, 'a');
    service.reply("GET", "me/training/obstetrico2_tri_doppler", FakeReply::json(200, {{"revision", 1}}));
    service.reply("GET", "me/training/" + kind80, FakeReply::json(200, {{"revision", 2}}));
    EXPECT_EQ(call("get_training", {{"reportKind", "obstetrico2_tri_doppler"}}).json_text, R"({"revision":1})");
    EXPECT_EQ(call("get_training", {{"reportKind", kind80}}).json_text, R"({"revision":2})");

    const std::string sample = "0b7e3c4d-1f2a-4b5c-8d9e-0f1a2b3c4d5e";
    service.reply("POST", "me/training-samples/" + sample + "/retry", FakeReply::json(200, {{"status", "queued"}}));
    EXPECT_EQ(call("retry_training", {{"id", sample}}).json_text, R"({"status":"queued"})");
    EXPECT_TRUE(service.requests_to("POST", "me/training-samples/" + sample + "/retry").at(0).body.empty());

    // Paths under "me/training" have the short limit, not the client's.
    FakeReply stall;
    stall.stall = true;
    // "lento" is a well-formed kind, so the call gets past the local check and really waits on the
    // service.
    service.reply("GET", "me/training/lento", stall);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(error_json(call("get_training", {{"reportKind", "lento"}})).at("code"), "network_error");
    // Tighter than the 8 s allowed for the stalled worksheet upload, because this request falls
    // under the shorter limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
}

TEST_F(StagedUploads, TrainingFileReply) {
    const std::string sample = "0b7e3c4d-1f2a-4b5c-8d9e-0f1a2b3c4d5e";
    const std::string path = "me/training-samples/" + sample + "/file";
    // The body lengths 3, 2, 0 and 1 cover base64 with no padding, one "=", empty output and "==".
    // For the type, trailing whitespace is trimmed but the quoted space is kept, and a header that
    // is missing or holds non-ASCII bytes falls back to application/octet-stream.
    struct Case {
        FakeHeaders headers;
        std::string body;
        std::string reply;
    } cases[] = {
        {{{"Content-Type", "image/jpeg"}}, "abc", R"({"base64":"YWJj","mime_type":"image/jpeg"})"},
        {{}, "ab", R"({"base64":"YWI=","mime_type":"application/octet-stream"})"},
        {{{"Content-Type", "application/pdf; name=\"a b\"\t"}}, "",
         R"({"base64":"","mime_type":"application/pdf; name=\"a b\""})"},
        {{{"Content-Type", "image/j\xC3\xA9peg"}}, "a", R"({"base64":"YQ==","mime_type":"application/octet-stream"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        service.reply("GET", path, FakeReply{200, c.headers, c.body});
        auto reply = call("training_file", {{"id", sample}});
        ASSERT_TRUE(reply.ok) << reply.json_text;
        EXPECT_EQ(reply.json_text, c.reply);
    }

    service.reply("GET", path, FakeReply::error(404, "sample_not_found", "Amostra não encontrada."));
    EXPECT_EQ(error_json(call("training_file", {{"id", sample}})),
              (Json{{"code", "sample_not_found"}, {"message", "Amostra não encontrada."}, {"status", 404}}));
}

TEST_F(StagedUploads, TrainingFileCapIsTwelveMebibytes) {
    const std::string sample = "0b7e3c4d-1f2a-4b5c-8d9e-0f1a2b3c4d5e";
    const std::string path = "me/training-samples/" + sample + "/file";
    // Longer limits than the other tests run with, so that moving bodies of this size on a slow
    // machine does not end in a network error before the size cap is reached.
    reconnect(ApiClientOptions{.limits = HttpLimits{.connect = 2s, .read_idle = 5s, .total = 20s},
                               .short_request_limit = 15s});
    const std::string exact(kMaxStagedBytes, 'q');
    service.reply("GET", path, FakeReply::text(200, exact, "image/png"));
    auto reply = call("training_file", {{"id", sample}});
    ASSERT_TRUE(reply.ok);
    auto parsed = Json::parse(reply.json_text);
    // 12 MiB divides evenly by three, so there is no padding and the length is exactly 12,582,912
    // / 3 × 4 = 16,777,216. Taking a reference avoids copying that string.
    EXPECT_EQ(parsed.at("base64").get_ref<const std::string&>().size(), kMaxStagedBytes / 3 * 4);
    EXPECT_EQ(parsed.at("mime_type"), "image/png");

    const Json too_large = {{"code", "invalid_file"}, {"message", "Referência muito grande."}};
    // Announced with Content-Length, and sent chunked without one.
    FakeReply announced = FakeReply::text(200, exact + "q", "image/png");
    FakeReply chunked = announced;
    // Without an announced length the excess can be noticed only by counting bytes as they arrive,
    // so both forms are needed to cover the cap.
    chunked.chunked = 65536;
    for (const auto& over : {announced, chunked}) {
        service.reply("GET", path, over);
        EXPECT_EQ(error_json(call("training_file", {{"id", sample}})), too_large);
    }

    FakeReply cut = FakeReply::text(200, "abcdef", "image/png");
    // The connection ends after three of six bytes. The part received must not be returned as if
    // it were the whole file.
    cut.cut_after = 3;
    service.reply("GET", path, cut);
    EXPECT_EQ(error_json(call("training_file", {{"id", sample}})).at("code"), "network_error");
}

}  // namespace
}  // namespace sormavine::test
