/*
 * Answers the account, clinic, equipment and patient routes under "me" from records held in
 * memory. install_record_routes wraps each handler so that it runs only for a signed-in request
 * and with the records' mutex held. A handler checks the request first, then changes the shared
 * DemoRecords and replies with JSON built from the stored state, so a refused request leaves the
 * records as they were. Deleting the account puts the starting data back.
 */
#include "fake_service/record_routes.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/demo_routes.h"
#include "fake_service/demo_support.h"
#include "util/uuid.h"

namespace sormavine::test {

namespace {

// The id of the clinic that reset() seeds.
constexpr const char* kFirstClinicId = "8c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f";

// Accepts exactly YYYY-MM-DD from the year 1900 on, and only days that exist. 2024-02-29 passes
// because 2024 is a leap year (28 + 1 days); 1900-02-29 fails because 1900 divides by 100 but not
// by 400.
bool is_calendar_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // Digits are checked before std::stoi, which would throw on letters and would take a sign or
    // leading spaces.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    int year = std::stoi(text.substr(0, 4));
    int month = std::stoi(text.substr(5, 2));
    int day = std::stoi(text.substr(8, 2));
    // The month must be known to be 1 to 12 here, since it indexes kDays below.
    if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Lower case without the accents of Portuguese letters, for matching names
// the way a person types them.
std::string fold(std::string_view text) {
    // U+00C0 to U+00FF without their marks; '?' where there is no base letter.
    static const char kLatin1[] = "aaaaaaaceeeeiiiidnooooo?ouuuuyts" "aaaaaaaceeeeiiiidnooooo?ouuuuyty";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8, U+00C0 to U+00FF are the byte 0xC3 followed by 0x80 to 0xBF, so the second
        // byte minus 0x80 is the index into the table. In "João", ã is C3 A3: 0xA3 - 0x80 = 35,
        // which holds 'a', and the result is "joao".
        if (c == 0xC3 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                out.push_back(kLatin1[next - 0x80]);
                ++i;
                continue;
            }
        }
        // Only ASCII goes through tolower. Bytes of other UTF-8 characters are copied unchanged,
        // so those characters still match themselves.
        out.push_back(c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c));
    }
    return out;
}

std::string digits_of(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= '0' && c <= '9') out.push_back(c);
    }
    return out;
}

// One value of an application/x-www-form-urlencoded query.
std::string form_value(std::string_view query, std::string_view name) {
    // Walks the pairs between '&' signs and returns the first whose name matches. A missing name
    // gives an empty string, the same as an empty value, so callers cannot tell the two apart.
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(at, end - at);
        std::size_t eq = pair.find('=');
        // Without a '=' eq is npos, so the whole pair is taken as the name and its value is empty.
        // The name is compared as sent, without decoding.
        if (pair.substr(0, eq) == name) {
            std::string out;
            std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '+') {
                    out.push_back(' ');
                } else if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                           std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    // Each escape gives one byte, so "Jo%C3%A3o+Lima" becomes the UTF-8 text "João
                    // Lima". A '%' without two hex digits after it is copied as it stands by the
                    // branch below.
                    out.push_back(static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
                    i += 2;
                } else {
                    out.push_back(raw[i]);
                }
            }
            return out;
        }
        // Steps past the '&'. After the last pair, end is query.size(), so at becomes one more
        // than that and the loop stops.
        at = end + 1;
    }
    return {};
}

FakeReply unauthorized() { return FakeReply::error(401, "unauthorized", "Sessão expirada."); }

// A 422 whose error body also carries an "issues" array naming the refused field. The body is
// parsed again to add it, so what FakeReply::error wrote there stays.
FakeReply invalid(std::string_view field, std::string_view message) {
    FakeReply reply = FakeReply::error(422, "validation_failed", message);
    Json body = Json::parse(reply.body);
    body["issues"] = Json::array({Json{{"field", field}, {"message", message}}});
    reply.body = body.dump();
    return reply;
}

FakeReply no_content() {
    FakeReply reply;
    reply.status = 204;
    return reply;
}

// A missing key also counts as null here, so callers that need the key to be sent check contains()
// as well.
bool is_text_or_null(const Json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_string();
}

// Returns a copy, so the caller may keep it after the body is gone.
Json member_or_null(const Json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() ? Json(nullptr) : *it;
}

// The id after `prefix` in a path such as "me/clinics/<id>/activate".
std::optional<std::string> id_after(const std::string& path, std::string_view prefix, std::string_view rest = "") {
    if (!path.starts_with(prefix) || !path.ends_with(rest)) return std::nullopt;
    std::string id = path.substr(prefix.size(), path.size() - prefix.size() - rest.size());
    auto parsed = Uuid::parse(id);
    // The id must be spelled exactly as Uuid prints it. Ids can then be compared as plain strings
    // with the stored ones, and any other text in the path ends as a 404 in the handlers.
    if (!parsed || parsed->to_string() != id) return std::nullopt;
    return id;
}

}  // namespace

// The state that the handlers share. Its methods take no lock: whoever calls them on shared
// records must hold mutex. The clinic list must never be empty, because active() and
// active_clinic() fall back to its first element; reset() seeds one clinic and clinic_by_id
// refuses to remove the last.
class DemoRecords {
public:
    DemoRecords() { reset(); }

    mutable std::mutex mutex;
    Json user;
    // Empty until a signature is saved; profile() derives signature_configured from it.
    std::optional<Json> drawing;
    Json preferences;
    std::vector<Json> clinics;
    // Clinic id -> the uploaded logo: its content type and bytes.
    std::map<std::string, std::pair<std::string, std::string>> logos;
    std::vector<Json> equipment;
    std::vector<Json> patients;
    Json ledger;

    // Assigns every record afresh, so nothing from earlier requests survives. It runs in the
    // constructor and again when the account is deleted, the second time under the lock.
    void reset() {
        user = Json{{"id", "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b"},
                    {"full_name", "Dra. Helena Prado"},
                    {"crm", "123456"},
                    {"crm_uf", "SP"},
                    {"rqe", nullptr},
                    {"specialty", "Radiologia"},
                    {"role", "physician"}};
        drawing.reset();
        preferences = Json::object();
        logos.clear();
        clinics = {Json{{"id", kFirstClinicId},
                        {"label", "Consultório"},
                        {"is_active", true},
                        {"name", "Clínica Imagem Paulista"},
                        {"address", "Av. Paulista, 1000 - Bela Vista, São Paulo/SP"},
                        {"phone", "(11) 3000-1000"},
                        {"whatsapp", "(11) 98765-4321"},
                        {"email", "contato@imagempaulista.com.br"},
                        {"website", nullptr},
                        {"cnpj", "12.345.678/0001-95"},
                        {"has_logo", false},
                        {"report_retention_years", 20}}};
        equipment = {with_display_name(Json{{"id", "2a3b4c5d-6e7f-4a8b-9c0d-1e2f3a4b5c6d"},
                                            {"manufacturer", "Acústica"},
                                            {"model", "US-500"},
                                            {"serial_number", "AC500-0421"},
                                            {"asset_tag", nullptr},
                                            {"anvisa_registration", "80012345678"},
                                            {"archived", false}})};
        patients = {
            patient("1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e", "Maria Aparecida Souza", "123.456.789-09", "1988-04-12"),
            patient("9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b", "João Pedro Lima", nullptr, "1975-11-03"),
        };
        // The balance is stored, not summed from the entries, so the numbers must be kept in step
        // by hand: 20000 - 500 = 19500.
        ledger = Json{{"balance_cents", 19500},
                      {"entries", Json::array({Json{{"id", "5c6d7e8f-9a0b-4c1d-8e2f-3a4b5c6d7e8f"},
                                                    {"kind", "credit"},
                                                    {"amount_cents", 20000},
                                                    {"description", "Crédito inicial"},
                                                    {"created_at", "2026-12-01T12:00:00Z"}},
                                               Json{{"id", "7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a0b"},
                                                    {"kind", "charge"},
                                                    {"amount_cents", -500},
                                                    {"description", "Laudo emitido"},
                                                    {"report_id", kDemoReportId},
                                                    {"created_at", "2026-12-02T14:30:00Z"}}})}};
    }

    // Needs manufacturer and model to be strings already, since get<std::string> throws on other
    // types. The seeded item becomes "Acústica US-500".
    static Json with_display_name(Json item) {
        item["display_name"] = item["manufacturer"].get<std::string>() + " " + item["model"].get<std::string>();
        return item;
    }

    // Takes cpf as Json because it may be null. The timestamps are fixed demo values; code that
    // creates a patient during a request replaces both.
    static Json patient(std::string id, std::string name, Json cpf, std::string birthdate) {
        return Json{{"id", std::move(id)},
                    {"full_name", std::move(name)},
                    {"cpf", std::move(cpf)},
                    {"birthdate", std::move(birthdate)},
                    {"created_at", "2026-11-20T13:00:00Z"},
                    {"updated_at", "2026-11-20T13:00:00Z"}};
    }

    // Returns a copy of the first active clinic, for replies. Handlers that change the clinic use
    // active() instead.
    Json active_clinic() const {
        for (const auto& clinic : clinics) {
            if (clinic["is_active"].get<bool>()) return clinic;
        }
        return clinics.front();
    }

    Json clinic_list() const { return Json(clinics); }

    // The pointer leads into the vector, so it is good only until a clinic is added or removed.
    Json* active() {
        for (auto& clinic : clinics) {
            if (clinic["is_active"].get<bool>()) return &clinic;
        }
        return &clinics.front();
    }

    // Returns null for an unknown id. As with active(), adding or erasing items invalidates the
    // pointer.
    Json* find(std::vector<Json>& items, const std::string& id) {
        for (auto& item : items) {
            if (item["id"] == id) return &item;
        }
        return nullptr;
    }

    Json profile() const {
        // The balance is read from the ledger so that the profile and the ledger route agree.
        // Integer division gives the affordable reports: 19500 / 500 = 39. The other account
        // figures are constants.
        std::int64_t balance = ledger["balance_cents"].get<std::int64_t>();
        return Json{{"user", user},
                    {"clinic", active_clinic()},
                    {"clinics", clinic_list()},
                    {"account", Json{{"plan_code", "essencial"},
                                     {"plan_name", "Essencial"},
                                     {"monthly_cents", 0},
                                     {"balance_cents", balance},
                                     {"next_report_cents", 500},
                                     {"reports_this_month", 1},
                                     {"spent_this_month_cents", 500},
                                     {"reports_affordable", balance / 500},
                                     {"tiers", Json::array({Json{{"min_qty", 1}, {"unit_price_cents", 500}},
                                                            Json{{"min_qty", 100}, {"unit_price_cents", 400}}})}}},
                    {"needs_onboarding", false},
                    {"signature_configured", drawing.has_value()},
                    {"equipment", Json(equipment)},
                    {"reference_preferences", preferences}};
    }
};

std::shared_ptr<DemoRecords> make_demo_records() { return std::make_shared<DemoRecords>(); }

// Appends to the clinics and patients but replaces the drawing. It takes the mutex itself, so it
// must not be called from a handler, which already holds it.
void add_demo_records(DemoRecords& records, std::vector<Json> clinics, std::vector<Json> patients, Json drawing) {
    std::lock_guard lock(records.mutex);
    records.drawing = std::move(drawing);
    for (auto& clinic : clinics) records.clinics.push_back(std::move(clinic));
    for (auto& patient : patients) records.patients.push_back(std::move(patient));
}

// Returns a copy made under the lock, so the caller can use it while requests go on changing the
// records. Like add_demo_records, it would deadlock inside a handler.
Json demo_user(const DemoRecords& records) {
    std::lock_guard lock(records.mutex);
    return records.user;
}

namespace {

using Records = std::shared_ptr<DemoRecords>;
using Handler = std::function<FakeReply(DemoRecords&, const RecordedRequest&)>;

// ---- account ----

FakeReply update_profile(DemoRecords& r, const RecordedRequest& request) {
    Json body = request.json();
    if (!body.is_object()) return invalid("body", "Dados do perfil inválidos.");
    // All five keys must be present, though each may be null. They are checked in a loop of their
    // own before the first write, so a bad last key cannot leave the user half changed. Members
    // outside this list, such as id and role, are ignored.
    for (const char* key : {"full_name", "crm", "crm_uf", "rqe", "specialty"}) {
        if (!body.contains(key)) return invalid(key, "Dados do perfil incompletos.");
        if (!is_text_or_null(body, key)) return invalid(key, "Dados do perfil inválidos.");
    }
    for (const char* key : {"full_name", "crm", "crm_uf", "rqe", "specialty"}) r.user[key] = body[key];
    return FakeReply::json(200, r.profile());
}

FakeReply save_signature(DemoRecords& r, const RecordedRequest& request) {
    Json body = request.json();
    const Json* drawing = nullptr;
    // Two shapes are taken: {"drawing": {"strokes": [...]}} and {"strokes": [...]} at the top
    // level. When both are present the top-level strokes win, because the second test overwrites
    // the pointer.
    if (body.is_object() && body.contains("drawing")) drawing = &body["drawing"];
    if (body.is_object() && body.contains("strokes")) drawing = &body;
    if (!drawing || !drawing->is_object() || !(*drawing)["strokes"].is_array() || (*drawing)["strokes"].empty()) {
        return invalid("drawing", "Desenhe a assinatura antes de salvar.");
    }
    // The names may come along at the top level of the body in either shape. They are optional
    // here, and one that is not a string is skipped rather than refused.
    for (const char* key : {"full_name", "crm", "crm_uf"}) {
        if (body.contains(key) && body[key].is_string()) r.user[key] = body[key];
    }
    // Only the strokes are stored; other members of the drawing are dropped. The profile in the
    // reply now has signature_configured true.
    r.drawing = Json{{"strokes", (*drawing)["strokes"]}};
    return FakeReply::json(200, r.profile());
}

FakeReply update_preferences(DemoRecords& r, const RecordedRequest& request) {
    Json body = request.json();
    // The body is not const, so indexing a missing "preferences" adds a null, which is not an
    // object and is refused.
    if (!body.is_object() || !body["preferences"].is_object()) return invalid("preferences", "Preferências inválidas.");
    for (const auto& [key, value] : body["preferences"].items()) {
        // The refusal names the offending preference itself as the field.
        if (!value.is_string()) return invalid(key, "Preferências inválidas.");
    }
    // Replaces the whole set: a preference that is not sent again is gone, and an empty object
    // clears them all.
    r.preferences = body["preferences"];
    return FakeReply::json(200, Json{{"preferences", r.preferences}});
}

// ---- clinics ----

Json new_clinic() {
    // A blank, inactive clinic that the client fills in with a later PUT. Every editable member
    // has to be listed even when empty, because apply_clinic_input writes only to members that the
    // clinic already has.
    return Json{{"id", Uuid::new_v4().to_string()},
                {"label", ""},
                {"is_active", false},
                {"name", ""},
                {"address", ""},
                {"phone", ""},
                {"whatsapp", nullptr},
                {"email", nullptr},
                {"website", nullptr},
                {"cnpj", nullptr},
                {"has_logo", false},
                {"report_retention_years", 20}};
}

// A null member keeps what is stored.
FakeReply apply_clinic_input(Json& clinic, const Json& body) {
    if (!body.is_object()) return invalid("body", "Dados da clínica inválidos.");
    // Each key must be sent even when its value is to stay; null says so. A text is therefore
    // cleared with "", not with null.
    for (const char* key : {"name", "address", "phone", "whatsapp", "email", "website", "cnpj", "label"}) {
        if (!body.contains(key)) return invalid(key, "Dados da clínica incompletos.");
        if (!is_text_or_null(body, key)) return invalid(key, "Dados da clínica inválidos.");
    }
    // member_or_null returns by value; binding the result to a const reference keeps it alive
    // until the function ends.
    const Json& years = member_or_null(body, "report_retention_years");
    if (!body.contains("report_retention_years")) return invalid("report_retention_years", "Dados da clínica incompletos.");
    // The integer test comes first so that get() never meets another type. 20 and 100 are
    // accepted, 19 and 101 are refused, and so is 20.5. Null passes and keeps the stored term.
    if (!years.is_null() && (!years.is_number_integer() || years.get<std::int64_t>() < 20 || years.get<std::int64_t>() > 100)) {
        return invalid("report_retention_years", "O prazo de guarda dos laudos deve ficar entre 20 e 100 anos.");
    }
    Json updated = clinic;
    for (const auto& [key, value] : body.items()) {
        // Members that the clinic does not have are ignored. id never changes, while is_active and
        // has_logo belong to the activate, delete and logo routes, so a client that sends back a
        // whole clinic does not alter them.
        if (updated.contains(key) && key != "id" && key != "is_active" && key != "has_logo" && !value.is_null()) {
            updated[key] = value;
        }
    }
    clinic = std::move(updated);
    return FakeReply::json(200, clinic);
}

// ---- the clinic logo ----

constexpr std::size_t kMaxLogoUpload = 2097152;

// As the service takes it: one part "logo", a JPEG or PNG of at most 2 MiB.
FakeReply upload_logo(DemoRecords& r, const RecordedRequest& request) {
    auto parts = parse_form_data(request.header("Content-Type").value_or(""), request.body);
    // The part must carry a file name, so a plain form field called "logo" is refused.
    if (!parts || parts->size() != 1 || (*parts)[0].name != "logo" || !(*parts)[0].file_name) {
        return invalid("logo", "Envie a logomarca no campo logo.");
    }
    const FormPart& part = (*parts)[0];
    std::string type = part.content_type.value_or("");
    // Goes by the part's declared type alone; the bytes are not inspected. A part without a type
    // counts as "" and is refused.
    if (type != "image/jpeg" && type != "image/png") return invalid("logo", "Use uma logomarca JPEG ou PNG.");
    // Exactly 2097152 bytes (2 * 1024 * 1024) still pass. An empty file gets the same refusal as
    // one that is too large.
    if (part.data.empty() || part.data.size() > kMaxLogoUpload) return invalid("logo", "A logomarca excede 2 MB.");
    Json& clinic = *r.active();
    // Replaces an earlier logo of the same clinic. The has_logo flag below must change together
    // with this map, since clients see only the flag in the clinic's JSON.
    r.logos[clinic["id"].get<std::string>()] = {type, part.data};
    clinic["has_logo"] = true;
    return FakeReply::json(200, clinic);
}

FakeReply delete_logo(DemoRecords& r, const RecordedRequest&) {
    Json& clinic = *r.active();
    // Erasing a logo that is not there does nothing, so repeating the request gives the same 200
    // reply.
    r.logos.erase(clinic["id"].get<std::string>());
    clinic["has_logo"] = false;
    return FakeReply::json(200, clinic);
}

FakeReply clinic_logo(DemoRecords& r, const RecordedRequest& request) {
    auto id = id_after(request.path, "me/clinics/", "/logo");
    // The clinic is looked up before the logo, so an unknown or archived clinic gives
    // clinic_not_found, and logo_not_found is left for a listed clinic without an upload.
    if (!id || !r.find(r.clinics, *id)) return FakeReply::error(404, "clinic_not_found", "Clínica não encontrada.");
    auto it = r.logos.find(*id);
    if (it == r.logos.end()) return FakeReply::error(404, "logo_not_found", "Esta clínica não tem logomarca.");
    // The map holds the type first and the bytes second, the reverse of the order FakeReply::text
    // takes them.
    return FakeReply::text(200, it->second.second, it->second.first);
}

FakeReply clinic_by_id(DemoRecords& r, const RecordedRequest& request) {
    const std::string& method = request.method;
    // Serves three methods under the same prefix. POST is only for ".../activate"; PUT and DELETE
    // take the bare id, so a path with anything after the id is a 404 for them.
    if (method == "POST") {
        auto id = id_after(request.path, "me/clinics/", "/activate");
        Json* clinic = id ? r.find(r.clinics, *id) : nullptr;
        if (!clinic) return FakeReply::error(404, "clinic_not_found", "Clínica não encontrada.");
        // Every flag is cleared before one is set, which leaves exactly one active clinic. The
        // lookup came first, so an unknown id does not clear anything.
        for (auto& other : r.clinics) other["is_active"] = false;
        (*clinic)["is_active"] = true;
        return FakeReply::json(200, r.clinic_list());
    }
    auto id = id_after(request.path, "me/clinics/");
    Json* clinic = id ? r.find(r.clinics, *id) : nullptr;
    if (!clinic) return FakeReply::error(404, "clinic_not_found", "Clínica não encontrada.");
    if (method == "PUT") return apply_clinic_input(*clinic, request.json());
    // DELETE: archived clinics leave the list.
    if (r.clinics.size() == 1) return FakeReply::error(409, "last_clinic", "Mantenha ao menos uma clínica cadastrada.");
    // Must be read before the erase, after which the clinic pointer no longer points at this
    // clinic.
    bool was_active = (*clinic)["is_active"].get<bool>();
    std::erase_if(r.clinics, [&](const Json& c) { return c["id"] == *id; });
    // Keeps a clinic active when the active one goes. The size check above guarantees that at
    // least one is left for front().
    if (was_active) r.clinics.front()["is_active"] = true;
    return FakeReply::json(200, r.clinic_list());
}

// ---- equipment ----

FakeReply apply_equipment_input(Json& item, const Json& body) {
    if (!body.is_object()) return invalid("body", "Dados do equipamento inválidos.");
    for (const char* key : {"manufacturer", "model"}) {
        if (!body[key].is_string() || body[key].get<std::string>().empty()) {
            return invalid(key, "Informe o fabricante e o modelo.");
        }
    }
    // These may be null but must be sent. Unlike for clinics, null is stored and so clears the
    // value.
    for (const char* key : {"serial_number", "asset_tag", "anvisa_registration"}) {
        if (!body.contains(key) || !is_text_or_null(body, key)) return invalid(key, "Dados do equipamento inválidos.");
    }
    if (!body["archived"].is_boolean()) return invalid("archived", "Dados do equipamento inválidos.");
    for (const char* key : {"manufacturer", "model", "serial_number", "asset_tag", "anvisa_registration", "archived"}) {
        item[key] = body[key];
    }
    // Computed again after the copy, so the display name follows a changed manufacturer or model.
    item = DemoRecords::with_display_name(std::move(item));
    return FakeReply::json(200, item);
}

// ---- patients ----

std::optional<FakeReply> refuse_patient_input(const Json& body) {
    // Shared by the create, update and review routes. An empty optional means that write_patient
    // may use the body; otherwise the reply is ready to send.
    if (!body.is_object()) return invalid("body", "Dados do paciente inválidos.");
    if (!body["full_name"].is_string() || body["full_name"].get<std::string>().find_first_not_of(' ') == std::string::npos) {
        return invalid("full_name", "Informe o nome do paciente.");
    }
    // The CPF must be sent but may be null. Only the number of digits counts, so "123.456.789-09"
    // and "12345678909" both pass with 11; the check digits are not verified.
    if (!body.contains("cpf") || !is_text_or_null(body, "cpf") ||
        (body["cpf"].is_string() && digits_of(body["cpf"].get<std::string>()).size() != 11)) {
        return invalid("cpf", "CPF inválido.");
    }
    if (!body["birthdate_iso"].is_string() || !is_calendar_date(body["birthdate_iso"].get<std::string>())) {
        return invalid("birthdate_iso", "Data de nascimento inválida.");
    }
    return std::nullopt;
}

bool same_cpf(const Json& patient, const Json& cpf) {
    // Compares digits, so a masked and an unmasked CPF are equal. Two nulls are not: patients
    // without a CPF never clash with one another.
    return cpf.is_string() && patient["cpf"].is_string() &&
           digits_of(patient["cpf"].get<std::string>()) == digits_of(cpf.get<std::string>());
}

// Another patient than `except` already holds this CPF.
bool cpf_taken(const DemoRecords& r, const Json& cpf, const std::string& except) {
    // create_patient passes "" as `except`, which equals no stored id, so every patient is
    // compared.
    return std::any_of(r.patients.begin(), r.patients.end(),
                       [&](const Json& p) { return p["id"] != except && same_cpf(p, cpf); });
}

void write_patient(Json& patient, const Json& body) {
    // The input calls the date birthdate_iso, the record birthdate. All three values are replaced,
    // so a null CPF clears the stored one. created_at is left alone: code that makes a new patient
    // copies updated_at into it afterwards.
    patient["full_name"] = body["full_name"];
    patient["cpf"] = body["cpf"];
    patient["birthdate"] = body["birthdate_iso"];
    patient["updated_at"] = now_iso();
}

FakeReply search_patients(DemoRecords& r, const RecordedRequest& request) {
    // Without a "q" the query is empty, and since every name contains the empty string, all
    // patients are returned.
    std::string query = fold(form_value(request.query, "q"));
    // A query of digits, dots and hyphens is a CPF, masked or not.
    std::string cpf = digits_of(query);
    // "123.456" becomes "123456" and finds 123.456.789-09, as any run of its digits would. A query
    // with a letter or a space in it is matched against names even if it has digits, and so is one
    // with dots and hyphens only.
    bool by_cpf = !cpf.empty() && query.find_first_not_of("0123456789.-") == std::string::npos;
    std::vector<Json> found;
    for (const auto& patient : r.patients) {
        bool match = by_cpf ? patient["cpf"].is_string() &&
                                  digits_of(patient["cpf"].get<std::string>()).find(cpf) != std::string::npos
                            : fold(patient["full_name"].get<std::string>()).find(query) != std::string::npos;
        if (match) found.push_back(patient);
    }
    // Sorted by folded name, so accented initials stand among their plain letters. found holds
    // copies, which leaves the stored order as it is.
    std::sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
        return fold(a["full_name"].get<std::string>()) < fold(b["full_name"].get<std::string>());
    });
    return FakeReply::json(200, Json{{"patients", Json(found)}});
}

FakeReply create_patient(DemoRecords& r, const RecordedRequest& request) {
    Json body = request.json();
    if (auto refused = refuse_patient_input(body)) return *refused;
    if (cpf_taken(r, body["cpf"], "")) return FakeReply::error(409, "patient_exists", "Já existe um paciente com este CPF.");
    // Starts from an empty patient with a new id; write_patient then fills it from the checked
    // body.
    Json patient = DemoRecords::patient(Uuid::new_v4().to_string(), "", nullptr, "");
    write_patient(patient, body);
    patient["created_at"] = patient["updated_at"];
    r.patients.push_back(patient);
    return FakeReply::json(201, patient);
}

FakeReply patient_by_id(DemoRecords& r, const RecordedRequest& request) {
    auto id = id_after(request.path, "me/patients/");
    Json* patient = id ? r.find(r.patients, *id) : nullptr;
    if (!patient) return FakeReply::error(404, "patient_not_found", "Paciente não encontrado.");
    // Handled before the body is parsed, since a DELETE needs none.
    if (request.method == "DELETE") {
        // The patient pointer must not be used after this, so the reply is built from the id.
        std::erase_if(r.patients, [&](const Json& p) { return p["id"] == *id; });
        return FakeReply::json(200, Json{{"id", *id}, {"deleted", true}});
    }
    Json body = request.json();
    if (auto refused = refuse_patient_input(body)) return *refused;
    // Passing the patient's own id lets an update keep the same CPF without a conflict.
    if (cpf_taken(r, body["cpf"], *id)) return FakeReply::error(409, "patient_exists", "Já existe um paciente com este CPF.");
    write_patient(*patient, body);
    return FakeReply::json(200, *patient);
}

// The report's patient: the one named by id, else the one with the same CPF,
// else the one with the same name and birth date, else a new one.
FakeReply resolve_review_patient(DemoRecords& r, const RecordedRequest& request) {
    Json body = request.json();
    if (auto refused = refuse_patient_input(body)) return *refused;
    // patient_id must be a valid UUID string even when no patient was chosen; the nil UUID stands
    // for that case. A missing or malformed one is refused rather than treated as nil.
    auto id = body["patient_id"].is_string() ? Uuid::parse(body["patient_id"].get<std::string>()) : std::nullopt;
    if (!id || !body["report_kind"].is_string()) return invalid("patient_id", "Dados do paciente inválidos.");
    // Handed back unchanged beside the patient, or as null when it was not sent.
    Json proof = member_or_null(body, "extraction_proof");
    auto resolved = [&](const Json& patient) {
        return FakeReply::json(200, Json{{"patient", patient}, {"extraction_proof", proof}});
    };
    if (!id->is_nil()) {
        Json* patient = r.find(r.patients, id->to_string());
        if (!patient) return FakeReply::error(404, "patient_not_found", "Paciente não encontrado.");
        // A patient named by id is overwritten with the reviewed data, whereas one found by
        // matching further down is returned as stored.
        write_patient(*patient, body);
        return resolved(*patient);
    }
    // Pointers into r.patients are fine here because the vector does not grow until they are no
    // longer used.
    std::vector<Json*> matches;
    for (auto& patient : r.patients) {
        // With a CPF in the body only CPFs are compared; if none matches, a new patient is made
        // without trying the name. With a null CPF, "joao pedro lima" born 1975-11-03 finds the
        // seeded João Pedro Lima, since names are folded.
        bool same = body["cpf"].is_string()
                        ? same_cpf(patient, body["cpf"])
                        : fold(patient["full_name"].get<std::string>()) == fold(body["full_name"].get<std::string>()) &&
                              patient["birthdate"] == body["birthdate_iso"];
        if (same) matches.push_back(&patient);
    }
    // Two people may share a name and birth date, so the choice goes back to the user instead of
    // taking the first.
    if (matches.size() > 1) {
        return FakeReply::error(409, "patient_identity_ambiguous",
                                "Há mais de um paciente com estes dados. Escolha o paciente na lista.");
    }
    if (matches.size() == 1) return resolved(*matches.front());
    Json patient = DemoRecords::patient(Uuid::new_v4().to_string(), "", nullptr, "");
    write_patient(patient, body);
    patient["created_at"] = patient["updated_at"];
    r.patients.push_back(patient);
    return resolved(patient);
}

}  // namespace

void install_record_routes(FakeService& service, std::shared_ptr<DemoRecords> records, RecordRouteHooks hooks) {
    // Wraps a handler with the sign-in check and the lock. The shared_ptr is copied into each
    // route, so the records live as long as the routes do.
    auto guarded = [records, signed_in = hooks.signed_in](Handler handler) {
        return [records, signed_in, handler = std::move(handler)](const RecordedRequest& request) {
            // Runs before the mutex is taken, so the hook itself may read the records through
            // demo_user.
            if (!signed_in(request)) return unauthorized();
            // Held until the reply is built, so each request sees and leaves a consistent state.
            // The mutex is not recursive: a handler must not lock it again.
            std::lock_guard lock(records->mutex);
            return handler(*records, request);
        };
    };

    service.route("GET", "me", guarded([](DemoRecords& r, const RecordedRequest&) {
                      return FakeReply::json(200, r.profile());
                  }));
    service.route("PUT", "me", guarded(update_profile));
    service.route("GET", "me/signature", guarded([](DemoRecords& r, const RecordedRequest&) {
                      // Replies with a JSON null, not a 404, while no signature has been saved.
                      return FakeReply::json(200, r.drawing ? *r.drawing : Json(nullptr));
                  }));
    service.route("PUT", "me/signature", guarded(save_signature));
    service.route("PUT", "me/reference-preferences", guarded(update_preferences));
    service.route("GET", "me/ledger", guarded([](DemoRecords& r, const RecordedRequest&) {
                      return FakeReply::json(200, r.ledger);
                  }));
    service.route("DELETE", "me/account",
                  guarded([deleted = hooks.account_deleted](DemoRecords& r, const RecordedRequest& request) {
                      // The whole body is compared, so an extra member is refused just like a
                      // missing confirmation.
                      if (request.json() != Json{{"confirmation", "delete_account"}}) {
                          return FakeReply::error(400, "confirmation_required", "Confirme a exclusão da conta.");
                      }
                      r.reset();
                      // The hook runs with the records already reset and their mutex still held,
                      // so it must not call demo_user or add_demo_records.
                      deleted();
                      return no_content();
                  }));

    service.route("GET", "me/clinics", guarded([](DemoRecords& r, const RecordedRequest&) {
                      return FakeReply::json(200, r.clinic_list());
                  }));
    service.route("POST", "me/clinics", guarded([](DemoRecords& r, const RecordedRequest& request) {
                      // The new clinic always starts blank, so a body is refused rather than
                      // silently ignored.
                      if (!request.body.empty()) return invalid("body", "Esta rota não recebe dados.");
                      r.clinics.push_back(new_clinic());
                      return FakeReply::json(201, r.clinics.back());
                  }));
    // Edits the active clinic without naming its id, or the first one if none is marked active.
    service.route("PUT", "me/clinic", guarded([](DemoRecords& r, const RecordedRequest& request) {
                      for (auto& clinic : r.clinics) {
                          if (clinic["is_active"].get<bool>()) return apply_clinic_input(clinic, request.json());
                      }
                      return apply_clinic_input(r.clinics.front(), request.json());
                  }));
    for (const char* method : {"PUT", "DELETE", "POST"}) service.route_prefix(method, "me/clinics/", guarded(clinic_by_id));
    service.route("POST", "me/clinic/logo", guarded(upload_logo));
    service.route("DELETE", "me/clinic/logo", guarded(delete_logo));
    service.route_prefix("GET", "me/clinics/", guarded(clinic_logo));

    service.route("POST", "me/equipment", guarded([](DemoRecords& r, const RecordedRequest& request) {
                      // Starts with the id only; apply_equipment_input adds the rest, and the item
                      // joins the list only if that succeeds. The reply already holds the finished
                      // item, so only its status changes to 201.
                      Json item = {{"id", Uuid::new_v4().to_string()}};
                      FakeReply reply = apply_equipment_input(item, request.json());
                      if (reply.status != 200) return reply;
                      r.equipment.push_back(item);
                      reply.status = 201;
                      return reply;
                  }));
    service.route_prefix("PUT", "me/equipment/", guarded([](DemoRecords& r, const RecordedRequest& request) {
                             auto id = id_after(request.path, "me/equipment/");
                             Json* item = id ? r.find(r.equipment, *id) : nullptr;
                             if (!item) return FakeReply::error(404, "equipment_not_found", "Equipamento não encontrado.");
                             // Works on a copy that is written back only on a 200, so the stored
                             // item changes as a whole or not at all.
                             Json updated = *item;
                             FakeReply reply = apply_equipment_input(updated, request.json());
                             if (reply.status == 200) *item = updated;
                             return reply;
                         }));

    service.route("GET", "me/patients", guarded(search_patients));
    service.route("POST", "me/patients", guarded(create_patient));
    service.route("POST", "me/patients/resolve-review", guarded(resolve_review_patient));
    // These prefixes also cover "me/patients/resolve-review" for PUT and DELETE, but id_after
    // refuses that as an id and the answer is a 404.
    for (const char* method : {"PUT", "DELETE"}) service.route_prefix(method, "me/patients/", guarded(patient_by_id));
}

}  // namespace sormavine::test
