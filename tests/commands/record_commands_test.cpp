// The account and clinical-record commands as the page calls them: what
// reaches the service (method, path, query and body bytes), what the page
// gets back, and which inputs are refused before any request.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_harness.h"
#include "dictation/control.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// The same id in three spellings. Cases pass the upper-case and the unhyphenated one, while the
// expected paths and bodies are built from this one, so they also prove that ids are sent in lower
// case with hyphens.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kIdUpper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kIdPlain = "0f8fad5bd9cb469fa16570867728950e";
// Compared byte for byte with the reply text. There is no `status` member, although the service
// did answer with a 2xx.
constexpr const char* kIncompatible =
    R"({"code":"invalid_server_response","message":"O servidor devolveu uma resposta incompatível com esta versão do aplicativo."})";
constexpr const char* kUnauthorized = R"({"code":"unauthorized","message":"Entre novamente para continuar."})";

// One exchange with the service. `body` none: the request carries no body
// and no content type.
struct Exchange {
    const char* command;
    Json args;
    const char* method;
    std::string path;
    // No value and the text `null` are different expectations: archive_clinic sends no body at
    // all, delete_patient sends the four bytes `null` as JSON.
    std::optional<std::string> body;
    // Cases that leave this out still check the query: the request must then have an empty one.
    std::string query = {};
};

// A call refused before it runs; the refusal names `key`.
struct Refusal {
    const char* command;
    Json args;
    // The top-level argument at fault, `input`, `id` or `query`, even when the bad value sits
    // deeper inside `input`.
    const char* key;
};

// Wraps the members the way the page sends them. Depending on the case they are an object, an
// array in member order, or a value that must not decode.
Json input(Json members) { return Json{{"input", std::move(members)}}; }
Json with_id(const char* id, Json members) { return Json{{"id", id}, {"input", std::move(members)}}; }

class RecordCommands : public CommandHarness {
protected:
    // The service's reply comes back with its keys in ascending order and
    // nothing else changed.
    void expect_exchanges(const std::vector<Exchange>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
            // Forgets the previous case's request, so that the count of exactly one below applies
            // to this case alone.
            service.clear_requests();
            service.reply(c.method, c.path,
                          FakeReply::text(200, R"({"z":[1,"é"],"a":{"d":null,"c":2.5}})", "application/json"));
            auto reply = call(c.command, c.args);
            ASSERT_TRUE(reply.ok) << reply.json_text;
            // The fake reply has `z` before `a` and `d` before `c`. Sorting must reach the nested
            // object too, while the array order, 2.5, the null and the accented letter stay as
            // they were.
            EXPECT_EQ(reply.json_text, R"({"a":{"c":2.5,"d":null},"z":[1,"é"]})");
            auto sent = service.requests();
            // Has to be an ASSERT, since the checks below index `sent[0]`. A failure leaves this
            // helper and skips the remaining cases.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].method, c.method);
            EXPECT_EQ(sent[0].path, c.path);
            EXPECT_EQ(sent[0].query, c.query);
            EXPECT_EQ(sent[0].bearer(), "old");
            if (c.body) {
                EXPECT_EQ(sent[0].body, *c.body);
                EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
            } else {
                EXPECT_EQ(sent[0].body, "");
                // The header must be missing altogether; an empty Content-Type would not match.
                EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
            }
        }
    }

    // Tells a refusal from a failed request by its shape: a refusal is a plain JSON string that
    // names the argument in backquotes and the command, whereas the service failures tested below
    // are objects with a `code`.
    void expect_refusals(const std::vector<Refusal>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
            auto reply = call(c.command, c.args);
            EXPECT_FALSE(reply.ok);
            auto refusal = Json::parse(reply.json_text);
            // get_ref needs the value to be a string, so any other shape has to stop the helper
            // here.
            ASSERT_TRUE(refusal.is_string()) << reply.json_text;
            const auto& text = refusal.get_ref<const std::string&>();
            EXPECT_NE(text.find("`" + std::string(c.key) + "`"), std::string::npos) << text;
            EXPECT_NE(text.find(c.command), std::string::npos) << text;
        }
        // Looked at once after all cases, because nothing in the loop clears the list: a single
        // request from any case fails it. Requests made earlier in the same test would count as
        // well.
        EXPECT_TRUE(service.requests().empty());
    }
};

// ---- profile, signature, preferences, ledger ----

TEST_F(RecordCommands, AccountRequestsCarryEveryMemberUnderItsServiceKey) {
    // Shared by cases with different inputs: a member that is absent and one that is null both go
    // out as an explicit null, so the body always has all five keys.
    const std::string all_null = R"({"crm":null,"crm_uf":null,"full_name":null,"rqe":null,"specialty":null})";
    // An array is read by position as fullName, crm, crmUf, rqe, specialty:
    // `["Ana","123",null,"4567","Radiologia"]` puts 4567 under `rqe` and null under `crm_uf`. The
    // signature has no fixed members; null, a text or an object goes through as it is, apart from
    // the key order. Preferences keep their own names as keys, but members beside `preferences`
    // are dropped.
    expect_exchanges({
        {"get_me", Json::object(), "GET", "me", std::nullopt},
        {"update_profile", input(Json::object()), "PUT", "me", all_null},
        {"update_profile", input({{"fullName", nullptr}, {"rqe", nullptr}}), "PUT", "me", all_null},
        // Texts go as typed, unknown keys are dropped.
        {"update_profile", input({{"fullName", " Ana  Souza "}, {"crm", ""}, {"crmUf", "sp"}, {"photo", 1}}), "PUT", "me",
         R"({"crm":"","crm_uf":"sp","full_name":" Ana  Souza ","rqe":null,"specialty":null})"},
        {"update_profile", input(Json::array({"Ana", "123", nullptr, "4567", "Radiologia"})), "PUT", "me",
         R"({"crm":"123","crm_uf":null,"full_name":"Ana","rqe":"4567","specialty":"Radiologia"})"},
        {"get_doctor_signature", Json::object(), "GET", "me/signature", std::nullopt},
        {"save_doctor_signature", input(nullptr), "PUT", "me/signature", "null"},
        {"save_doctor_signature",
         input({{"full_name", "Ana"}, {"drawing", {{"strokes", Json::array({Json::array({{{"y", 2}, {"x", 1.5}}})})}}}}),
         "PUT", "me/signature", R"({"drawing":{"strokes":[[{"x":1.5,"y":2}]]},"full_name":"Ana"})"},
        {"save_doctor_signature", input("texto"), "PUT", "me/signature", R"("texto")"},
        {"update_reference_preferences", input({{"preferences", Json::object()}}), "PUT", "me/reference-preferences",
         R"({"preferences":{}})"},
        {"update_reference_preferences", input({{"preferences", {{"tireoide", "ATA"}, {"figado", ""}}}, {"extra", 1}}),
         "PUT", "me/reference-preferences", R"({"preferences":{"figado":"","tireoide":"ATA"}})"},
        {"get_ledger", Json::object(), "GET", "me/ledger", std::nullopt},
    });
}

TEST_F(RecordCommands, AccountInputsThatDoNotDecodeAreRefusedBeforeAnyRequest) {
    // Profile members may be missing from an object but not from an array, so two elements out of
    // five are refused. `preferences` is required and must be an object whose values are texts;
    // null and an empty array do not pass for an empty object.
    expect_refusals({
        {"update_profile", Json::object(), "input"},
        {"update_profile", input({{"fullName", 3}}), "input"},
        {"update_profile", input({{"crm", true}}), "input"},
        {"update_profile", input("Ana"), "input"},
        {"update_profile", input(Json::array({"Ana", "123"})), "input"},
        {"save_doctor_signature", Json::object(), "input"},
        {"update_reference_preferences", input(Json::object()), "input"},
        {"update_reference_preferences", input({{"preferences", Json::array()}}), "input"},
        {"update_reference_preferences", input({{"preferences", nullptr}}), "input"},
        {"update_reference_preferences", input({{"preferences", {{"tireoide", 1}}}}), "input"},
    });
}

// ---- account deletion ----

class AccountDeletion : public RecordCommands {
protected:
    // A dictation session as the slot holds one while it runs; the one an
    // earlier case started ends first.
    std::shared_ptr<ControlWatch> start_dictation() {
        // The slot is released by the id it was claimed with, so this must run before `session_`
        // is overwritten. A case loop can then start a dictation on each pass.
        if (session_) state->dictation.release(*session_);
        session_ = Uuid::new_v4();
        // The slot and the test share this object, so the test can see through the returned
        // pointer whatever the command sends to the dictation.
        auto control = std::make_shared<ControlWatch>();
        // Confirms that the slot was free. Without a successful claim the later checks on the
        // control would say nothing about the command.
        EXPECT_EQ(state->dictation.claim({*session_, control}), ClaimResult::Claimed);
        return control;
    }

private:
    // Id of the session this fixture put in the slot; empty until the first start_dictation, when
    // there is nothing to release.
    std::optional<Uuid> session_;
};

TEST_F(AccountDeletion, AcceptedDeletionEndsTheSessionAndThenCancelsTheDictation) {
    auto dictation = start_dictation();
    FakeReply deleted;
    // A 204 has no body, and the command still succeeds with `null`. The patient deletion further
    // down treats the same status as an incompatible reply, because it needs JSON back.
    deleted.status = 204;
    service.reply("DELETE", "me/account", deleted);

    auto reply = call("delete_account");
    ASSERT_TRUE(reply.ok) << reply.json_text;
    EXPECT_EQ(reply.json_text, "null");
    auto sent = service.requests_to("DELETE", "me/account");
    ASSERT_EQ(sent.size(), 1u);
    // The confirmation text is added by the command itself; the call passes no arguments.
    EXPECT_EQ(sent[0].body, R"({"confirmation":"delete_account"})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // The session lives in two places, the client's access token and the token in the store, and
    // both must be gone.
    EXPECT_EQ(client->access_token(), std::nullopt);
    EXPECT_EQ(store->token(), std::nullopt);
    EXPECT_EQ(dictation->current(), DictationControl::Cancel);
    // Every later command finds nobody signed in.
    EXPECT_EQ(call("get_me").json_text, kUnauthorized);
}

TEST_F(AccountDeletion, ARefusalOrAStoreThatCannotForgetLeavesTheDictationRunning) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::optional<CommandError> delete_error;
        std::string expected;
        bool signed_in_after;
    };
    // Set as the store's delete error in the second case and expected back with its code and
    // message unchanged.
    const CommandError store_error =
        CommandError::make("secure_store_unavailable", "Não foi possível remover a sessão do cofre seguro do sistema.");
    // A 2xx whose body is not JSON still counts: the body is never read.
    FakeReply not_json = FakeReply::text(200, "<html>removida</html>", "text/html");
    // The two cases fail at different stages. The 409 comes before anything local changes, so the
    // access token stays. In the second the service has accepted the deletion: the access token is
    // dropped, then the store fails and its error becomes the reply. In neither case does the
    // dictation get a cancel.
    const Case cases[] = {
        {"409 from the service", FakeReply::error(409, "account_has_open_reports", "Há laudos em emissão."), std::nullopt,
         R"({"code":"account_has_open_reports","message":"Há laudos em emissão.","status":409})", true},
        {"the stored session cannot be deleted", not_json, store_error,
         R"({"code":"secure_store_unavailable","message":"Não foi possível remover a sessão do cofre seguro do sistema."})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tokens are set again on each pass, so that a case does not depend on what the one
        // before it left behind.
        client->set_access_token("old");
        store->set_token("refresh-old");
        store->delete_error = c.delete_error;
        // A new control for each case, so the version checked at the end counts from zero.
        auto dictation = start_dictation();
        service.enqueue("DELETE", "me/account", c.reply);

        auto reply = call("delete_account");
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json_text, c.expected);
        EXPECT_EQ(client->access_token().has_value(), c.signed_in_after);
        // Kept for a different reason in each case: after the 409 the session is still in use, and
        // in the second case the store refused to delete it.
        EXPECT_EQ(store->token(), "refresh-old");
        // Version 0 means that no control was ever sent to this dictation. It is stricter than
        // checking that the current value is not Cancel.
        EXPECT_EQ(dictation->version(), 0u);
    }
}

TEST_F(AccountDeletion, WithoutASessionNothingIsSentOrCleared) {
    // Only the access token is taken away. That alone must stop the command, before the request
    // and before the store.
    client->set_access_token(std::nullopt);
    auto dictation = start_dictation();
    EXPECT_EQ(call("delete_account").json_text, kUnauthorized);
    EXPECT_TRUE(service.requests().empty());
    // Counts deletions in the store, so it shows that none was made, which a look at the token
    // alone would not tell.
    EXPECT_EQ(store->deletes, 0);
    EXPECT_EQ(dictation->version(), 0u);
}

// ---- patients ----

TEST_F(RecordCommands, PatientSearchTrimsAndFormEncodesTheQuery) {
    std::vector<Exchange> cases;
    // Each pair is what the user typed and the exact query string expected. Inner spaces become
    // `+`, other bytes are escaped one by one, so `é` gives `%C3%A9`, while `*`, `-`, `.` and `_`
    // stay and `~` becomes `%7E`. A query that is empty after trimming is still sent, as `q=`.
    const std::pair<std::string, std::string> queries[] = {
        {"  Ana Maria\t", "q=Ana+Maria"},
        {"é", "q=%C3%A9"},
        {"", "q="},
        {" \n ", "q="},
        // No-break space and ideographic space are white space too.
        {"\u00A0Ana\u3000", "q=Ana"},
        {"123.456.789-09", "q=123.456.789-09"},
        {"a&b=c+d/*~_ ão", "q=a%26b%3Dc%2Bd%2F*%7E_+%C3%A3o"},
    };
    for (const auto& [query, encoded] : queries) {
        // The fields are filled by position, so the empty body has to be spelled out for the
        // encoded text to land in `query`.
        cases.push_back({"search_patients", Json{{"query", query}}, "GET", "me/patients", std::nullopt, encoded});
    }
    expect_exchanges(cases);
}

TEST_F(RecordCommands, PatientRequestsCarryEveryMemberUnderItsServiceKey) {
    const std::string path = std::string("me/patients/") + kId;
    // The expected body for several inputs: `cpf` missing, `cpf` null and the array form with null
    // in second place all have to give these same bytes.
    const std::string ana = R"({"birthdate_iso":"1990-01-02","cpf":null,"full_name":"Ana"})";
    // For resolve_review_patient the id travels in the body and is rewritten to lower case there
    // as well; the all-zero id is accepted. The array order is patientId, fullName, cpf,
    // birthdateIso, reportKind, extractedOriginal, extractionProof. The extracted original is free
    // JSON whose keys are sorted at every level, so `{"b":1,"a":[true]}` goes out with `a` first.
    // The two extraction members become null when left out.
    expect_exchanges({
        {"create_patient", input({{"fullName", "Ana"}, {"birthdateIso", "1990-01-02"}}), "POST", "me/patients", ana},
        {"create_patient", input({{"fullName", "Ana"}, {"cpf", nullptr}, {"birthdateIso", "1990-01-02"}, {"x", 0}}), "POST",
         "me/patients", ana},
        // Nothing is checked: an empty name and an odd date go as they are.
        {"create_patient", input(Json::array({"", "123.456.789-09", "02/01/1990"})), "POST", "me/patients",
         R"({"birthdate_iso":"02/01/1990","cpf":"123.456.789-09","full_name":""})"},
        {"update_patient", with_id(kIdUpper, {{"fullName", "Ana"}, {"birthdateIso", "1990-01-02"}}), "PUT", path, ana},
        {"update_patient", with_id(kIdPlain, Json::array({"Ana", nullptr, "1990-01-02"})), "PUT", path, ana},
        {"delete_patient", Json{{"id", kIdUpper}}, "DELETE", path, "null"},
        {"resolve_review_patient",
         input({{"patientId", "00000000-0000-0000-0000-000000000000"},
                {"fullName", "Ana"},
                {"birthdateIso", "1990-01-02"},
                {"reportKind", "obstetric"},
                {"extractedOriginal", nullptr}}),
         "POST", "me/patients/resolve-review",
         R"({"birthdate_iso":"1990-01-02","cpf":null,"extracted_original":null,"extraction_proof":null,"full_name":"Ana","patient_id":"00000000-0000-0000-0000-000000000000","report_kind":"obstetric"})"},
        {"resolve_review_patient",
         input(Json::array({kIdUpper, "Ana", "1", "1990-01-02", "thyroid", {{"b", 1}, {"a", Json::array({true})}}, "p"})),
         "POST", "me/patients/resolve-review",
         std::string(R"({"birthdate_iso":"1990-01-02","cpf":"1","extracted_original":{"a":[true],"b":1},"extraction_proof":"p","full_name":"Ana","patient_id":")") +
             kId + R"(","report_kind":"thyroid"})"},
    });
}

TEST_F(RecordCommands, PatientInputsThatDoNotDecodeAreRefusedBeforeAnyRequest) {
    // An input that decodes, used where the id is missing, so that the id is the only possible
    // reason for the refusal.
    const Json ana = {{"fullName", "Ana"}, {"birthdateIso", "1990-01-02"}};
    // In an object `cpf` may be left out, but an array needs its place filled:
    // `["Ana","1990-01-02"]` is refused, whereas the same with null in the middle is accepted
    // above. `patientId` has to be an id and not just any text, which is why `paciente-1` fails
    // although it is a string.
    expect_refusals({
        {"search_patients", Json::object(), "query"},
        {"search_patients", Json{{"query", nullptr}}, "query"},
        {"create_patient", input({{"fullName", "Ana"}}), "input"},
        {"create_patient", input({{"fullName", 3}, {"birthdateIso", "1990-01-02"}}), "input"},
        {"create_patient", input({{"fullName", "Ana"}, {"cpf", 123}, {"birthdateIso", "1990-01-02"}}), "input"},
        {"create_patient", input(Json::array({"Ana", "1990-01-02"})), "input"},
        // The id is decoded first: a bad id is refused whatever the input.
        {"update_patient", with_id("0f8fad5b-d9cb-469f", 5), "id"},
        {"update_patient", Json{{"input", ana}}, "id"},
        {"update_patient", Json{{"id", kId}}, "input"},
        {"delete_patient", Json{{"id", 7}}, "id"},
        {"resolve_review_patient", input({{"patientId", 5}, {"fullName", "Ana"}, {"birthdateIso", "x"}, {"reportKind", "k"}}),
         "input"},
        {"resolve_review_patient",
         input({{"patientId", "paciente-1"}, {"fullName", "Ana"}, {"birthdateIso", "x"}, {"reportKind", "k"}}), "input"},
        {"resolve_review_patient", input({{"patientId", kId}, {"fullName", "Ana"}, {"birthdateIso", "x"}}), "input"},
    });
}

// ---- equipment ----

TEST_F(RecordCommands, EquipmentRequestsCarryEveryMemberAndArchivedDefaultsToFalse) {
    const std::string path = std::string("me/equipment/") + kId;
    // The optional texts become null when missing, but `archived` becomes false. By position the
    // array is manufacturer, model, serialNumber, assetTag, anvisaRegistration, archived, so
    // `["A","B","S1",null,"801",false]` puts 801 under `anvisa_registration`.
    expect_exchanges({
        {"create_equipment", input({{"manufacturer", "Acústica"}, {"model", "US-500"}}), "POST", "me/equipment",
         R"({"anvisa_registration":null,"archived":false,"asset_tag":null,"manufacturer":"Acústica","model":"US-500","serial_number":null})"},
        {"update_equipment", with_id(kIdUpper, {{"manufacturer", "A"}, {"model", "B"}, {"archived", true}}), "PUT", path,
         R"({"anvisa_registration":null,"archived":true,"asset_tag":null,"manufacturer":"A","model":"B","serial_number":null})"},
        {"update_equipment", with_id(kIdPlain, Json::array({"A", "B", "S1", nullptr, "801", false})), "PUT", path,
         R"({"anvisa_registration":"801","archived":false,"asset_tag":null,"manufacturer":"A","model":"B","serial_number":"S1"})"},
    });
}

TEST_F(RecordCommands, EquipmentInputsThatDoNotDecodeAreRefusedBeforeAnyRequest) {
    // The default for `archived` applies only when the member is missing: null, the text `true`
    // and the number 1 are all refused. The last case has a bad id and a bad input, and the
    // refusal must name the id, which is decoded first.
    expect_refusals({
        {"create_equipment", input({{"manufacturer", "A"}, {"model", "B"}, {"archived", nullptr}}), "input"},
        {"create_equipment", input({{"manufacturer", "A"}, {"model", "B"}, {"archived", "true"}}), "input"},
        {"create_equipment", input({{"manufacturer", "A"}, {"model", "B"}, {"archived", 1}}), "input"},
        {"create_equipment", input({{"manufacturer", "A"}}), "input"},
        {"create_equipment", input({{"manufacturer", "A"}, {"model", nullptr}}), "input"},
        {"create_equipment", input({{"manufacturer", "A"}, {"model", "B"}, {"assetTag", 12}}), "input"},
        {"update_equipment", with_id("equipamento", {{"archived", nullptr}}), "id"},
    });
}

// ---- clinics ----

TEST_F(RecordCommands, ClinicRequestsCarryEveryMemberOrNoBodyAtAll) {
    const std::string path = std::string("me/clinics/") + kId;
    // The parameters are pasted in as JSON, not as plain text, so the caller supplies the quotes:
    // `"C"` for a name and a bare null for none. The other six members are always null here.
    auto clinic_body = [](const std::string& name, const std::string& whatsapp, const std::string& years) {
        return R"({"address":null,"cnpj":null,"email":null,"label":null,"name":)" + name +
               R"(,"phone":null,"report_retention_years":)" + years + R"(,"website":null,"whatsapp":)" + whatsapp + "}";
    };
    // The retention years are passed on without a check of their meaning: 101 and both ends of the
    // signed 32-bit range go through. No clinic member is required, so an update may carry nothing
    // but the years and send a null name. Creating, archiving and activating send no body. The
    // array order is name, address, phone, whatsapp, email, website, cnpj, reportRetentionYears,
    // label.
    expect_exchanges({
        {"list_clinics", Json::object(), "GET", "me/clinics", std::nullopt},
        {"create_clinic", Json::object(), "POST", "me/clinics", std::nullopt},
        {"update_clinic", input({{"name", "Clínica"}}), "PUT", "me/clinic", clinic_body(R"("Clínica")", "null", "null")},
        // An empty text stays empty; an unknown key is dropped.
        {"update_clinic_by_id", with_id(kIdUpper, {{"name", "C"}, {"whatsapp", ""}, {"logo", "x.png"}}), "PUT", path,
         clinic_body(R"("C")", R"("")", "null")},
        {"update_clinic_by_id", with_id(kId, {{"reportRetentionYears", 5}}), "PUT", path, clinic_body("null", "null", "5")},
        {"update_clinic_by_id", with_id(kId, {{"reportRetentionYears", 101}}), "PUT", path,
         clinic_body("null", "null", "101")},
        {"update_clinic_by_id", with_id(kId, {{"reportRetentionYears", -2147483648LL}}), "PUT", path,
         clinic_body("null", "null", "-2147483648")},
        {"update_clinic_by_id", with_id(kId, {{"reportRetentionYears", 2147483647}}), "PUT", path,
         clinic_body("null", "null", "2147483647")},
        {"update_clinic_by_id",
         with_id(kIdPlain, Json::array({"N", "Rua 1", "11", "", "e@x.br", "x.br", "12", 30, "Sede"})), "PUT", path,
         R"({"address":"Rua 1","cnpj":"12","email":"e@x.br","label":"Sede","name":"N","phone":"11","report_retention_years":30,"website":"x.br","whatsapp":""})"},
        {"archive_clinic", Json{{"id", kIdPlain}}, "DELETE", path, std::nullopt},
        {"activate_clinic", Json{{"id", kIdUpper}}, "POST", path + "/activate", std::nullopt},
    });
}

TEST_F(RecordCommands, ClinicInputsThatDoNotDecodeAreRefusedBeforeAnyRequest) {
    // The id and the name are valid, so a refusal can only come from the value given for the
    // years.
    auto years = [](Json value) { return with_id(kId, {{"name", "C"}, {"reportRetentionYears", std::move(value)}}); };
    // 2147483648 and -2147483649 lie one step outside the signed 32-bit range. 4294967296 is 2 to
    // the 32nd and would turn into 0 if it were cut to 32 bits, so it shows that the value is
    // refused and not truncated. `3e1` equals 30 but is read as a floating-point number, and the
    // text `30` is not converted. An id with only its opening brace is refused too.
    expect_refusals({
        // Read from the page's text, so 30.0 stays a number with a point.
        {"update_clinic_by_id", years(Json::parse("2.5")), "input"},
        {"update_clinic_by_id", years(Json::parse("30.0")), "input"},
        {"update_clinic_by_id", years(Json::parse("3e1")), "input"},
        {"update_clinic_by_id", years("30"), "input"},
        {"update_clinic_by_id", years(Json::parse("4294967296")), "input"},
        {"update_clinic_by_id", years(Json::parse("2147483648")), "input"},
        {"update_clinic_by_id", years(Json::parse("-2147483649")), "input"},
        {"update_clinic_by_id", with_id(kId, {{"whatsapp", 11987654321LL}}), "input"},
        {"update_clinic_by_id", with_id(kId, Json::array({"N"})), "input"},
        {"update_clinic_by_id", with_id("clinica-1", Json::object()), "id"},
        {"update_clinic", input(nullptr), "input"},
        {"archive_clinic", Json::object(), "id"},
        {"activate_clinic", Json{{"id", "{0f8fad5b-d9cb-469f-a165-70867728950e"}}, "id"},
    });
}

// ---- replies and limits shared by every family ----

TEST_F(RecordCommands, ATwoHundredWithoutJsonIsIncompatibleAndRefusalsKeepTheServicesWord) {
    FakeReply no_content;
    no_content.status = 204;
    struct Case {
        const char* command;
        Json args;
        const char* method;
        std::string path;
        FakeReply reply;
        // The exact reply text. Errors keep the order code, message, status, issues, unlike
        // successful replies, whose keys are sorted.
        std::string expected;
    };
    const std::string patient = std::string("me/patients/") + kId;
    // Four 2xx replies, an empty one, HTML, JSON cut short and a 204, all end in the same error
    // without a status. For refusals the service's code, message and `issues` are handed on with
    // the HTTP status. A 500 whose body is not JSON has no code to hand on, so a general
    // `server_error` takes its place and `oops` does not reach the page.
    const Case cases[] = {
        {"get_me", Json::object(), "GET", "me", FakeReply::text(200, ""), kIncompatible},
        {"list_clinics", Json::object(), "GET", "me/clinics", FakeReply::text(200, "<html></html>", "text/html"),
         kIncompatible},
        {"create_clinic", Json::object(), "POST", "me/clinics", FakeReply::text(201, "{\"id\":"), kIncompatible},
        // The service has deleted the patient, but its reply is not JSON.
        {"delete_patient", Json{{"id", kId}}, "DELETE", patient, no_content, kIncompatible},
        {"archive_clinic", Json{{"id", kId}}, "DELETE", std::string("me/clinics/") + kId,
         FakeReply::error(404, "clinic_not_found", "Clínica não encontrada."),
         R"({"code":"clinic_not_found","message":"Clínica não encontrada.","status":404})"},
        {"resolve_review_patient",
         input({{"patientId", kId}, {"fullName", "Ana"}, {"birthdateIso", "1990-01-02"}, {"reportKind", "k"}}), "POST",
         "me/patients/resolve-review",
         FakeReply::text(409,
                         R"({"error":"patient_identity_ambiguous","message":"Escolha o paciente.","issues":[{"field":"cpf"}]})",
                         "application/json"),
         R"({"code":"patient_identity_ambiguous","message":"Escolha o paciente.","status":409,"issues":[{"field":"cpf"}]})"},
        {"update_profile", input(Json::object()), "PUT", "me", FakeReply::text(500, "oops"),
         R"({"code":"server_error","message":"O servidor não conseguiu concluir a solicitação.","status":500})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        service.enqueue(c.method, c.path, c.reply);
        auto reply = call(c.command, c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json_text, c.expected);
    }
    // Nothing clears the requests in this test, so this counts every DELETE for the patient: an
    // unreadable reply must not make the command send the deletion again.
    EXPECT_EQ(service.count("DELETE", patient), 1u);
}

TEST_F(RecordCommands, OnlyTheProfileAndSignatureRequestsHaveTheShortLimit) {
    using namespace std::chrono_literals;
    ApiClientOptions options = short_client_options();
    // Every general limit is well above the 900 ms delay of the replies, so only the 300 ms short
    // limit can make a call fail.
    options.limits = HttpLimits{.connect = 2s, .read_idle = 4s, .total = 6s};
    options.short_request_limit = 300ms;
    reconnect(options);
    FakeReply slow = FakeReply::json(200, Json::object());
    // Three times the short limit and less than half of the smallest general one, which leaves
    // room on both sides for a slow machine.
    slow.delay = 900ms;
    struct Case {
        const char* command;
        Json args;
        const char* method;
        std::string path;
        // True where the call is expected to fail because the reply comes after the short limit.
        bool short_limit;
    };
    const std::vector<Case> cases = {
        {"get_me", Json::object(), "GET", "me", true},
        {"update_profile", input(Json::object()), "PUT", "me", true},
        {"get_doctor_signature", Json::object(), "GET", "me/signature", true},
        {"save_doctor_signature", input(nullptr), "PUT", "me/signature", true},
        {"get_ledger", Json::object(), "GET", "me/ledger", false},
        {"update_reference_preferences", input({{"preferences", Json::object()}}), "PUT", "me/reference-preferences", false},
        {"search_patients", Json{{"query", "Ana"}}, "GET", "me/patients", false},
        {"create_equipment", input({{"manufacturer", "A"}, {"model", "B"}}), "POST", "me/equipment", false},
        {"list_clinics", Json::object(), "GET", "me/clinics", false},
    };
    // Side by side, so the slow replies overlap.
    std::vector<CommandReply> answers(cases.size());
    // One after another the calls would take about 5.7 s, four of 300 ms and five of 900 ms;
    // overlapping they need little more than the longest.
    std::vector<std::thread> calls;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Registered before the thread that needs it starts. No two cases share both method and
        // path, so a later registration does not replace the reply of a call already running.
        service.reply(cases[i].method, cases[i].path, slow);
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element of `answers`, which already has its full size and does not move, so
        // no lock is needed.
        calls.emplace_back([&, i] { answers[i] = reply_from_outcome(outcome(cases[i].command, cases[i].args)); });
    }
    // The answers may be read only after this. No ASSERT stands between starting and joining,
    // because an early return would destroy joinable threads and end the whole test program.
    for (auto& t : calls) t.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(answers[i].ok, !cases[i].short_limit) << answers[i].json_text;
        if (cases[i].short_limit) {
            // Shows that the call failed because of the time limit, which is reported as a network
            // error, and not because its arguments were refused.
            EXPECT_NE(answers[i].json_text.find("network_error"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace sormavine::test
