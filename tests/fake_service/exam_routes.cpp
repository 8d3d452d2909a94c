/*
 * Answers the demo's exam reading and report template requests from fixed values and an in-memory
 * store. Each handler is wrapped by guarded(), so the token check comes before any parsing of the
 * body. Uploads go through form_of() and parts_named(), then through count and type checks, and
 * the first failed check decides the error reply. The reading and the report builder share one
 * measurement table, which ties the keys sent out to the keys understood later. Template handlers
 * share one TemplateStore, whose mutex covers requests that arrive on different connection
 * threads.
 */
#include "fake_service/exam_routes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/uuid.h"

namespace sormavine::test {

namespace {

// Shared by the worksheet upload and the template import. Both error messages spell out "cinco",
// so they have to change together with this number.
constexpr std::size_t kMaxFiles = 5;

FakeReply unauthorized() { return FakeReply::error(401, "unauthorized", "Sessão expirada."); }

// The check runs on every request, not once at registration, so a token that stops being live is
// refused from the next call on. The wrapped handler is not entered after a refusal.
FakeHandler guarded(SignedIn signed_in, FakeHandler handler) {
    return [signed_in = std::move(signed_in), handler = std::move(handler)](const RecordedRequest& request) {
        return signed_in(request) ? handler(request) : unauthorized();
    };
}

// A missing Content-Type and a body that cannot be parsed both give nullopt; the callers answer
// 400 to either.
std::optional<std::vector<FormPart>> form_of(const RecordedRequest& request) {
    auto type = request.header("content-type");
    return type ? parse_form_data(*type, request.body) : std::nullopt;
}

// The pointers refer to elements of `parts`, so that vector must outlive the result and stay
// unchanged. Callers keep the parsed form in a local variable for this reason. The order of the
// body is kept.
std::vector<const FormPart*> parts_named(const std::vector<FormPart>& parts, std::string_view name) {
    std::vector<const FormPart*> out;
    for (const auto& part : parts) {
        if (part.name == name) out.push_back(&part);
    }
    return out;
}

// Judges a part by its declared type and by having a file name and some data; the bytes themselves
// are not inspected. A part without a Content-Type counts as an empty type and fails.
bool is_exam_file(const FormPart& part) {
    const std::string type = part.content_type.value_or("");
    return part.file_name && !part.data.empty() && (type.starts_with("image/") || type == "application/pdf");
}

// The values every demo reading finds, with how the report builder writes them.
struct DemoMeasurement {
    const char* key;
    double value;
    // The number is written out again in this text, so a change to `value` needs the same change
    // here.
    const char* line;
};
constexpr DemoMeasurement kDemoMeasurements[] = {
    {"hepatometria_d_mm", 142, "Lobo hepático direito: 142 mm"},
};

// Checks the form, the number of files, each file and then the context, in that order. A request
// with six files and a broken context is therefore told about the files.
FakeReply process_worksheet(const RecordedRequest& request) {
    auto form = form_of(request);
    if (!form) return FakeReply::error(400, "bad_request", "Envie os arquivos do exame.");
    auto images = parts_named(*form, "image");
    auto context = parts_named(*form, "context");
    if (images.empty() || images.size() > kMaxFiles) {
        return FakeReply::error(400, "invalid_file", "Envie de um a cinco arquivos do exame.");
    }
    for (const auto* image : images) {
        if (!is_exam_file(*image)) return FakeReply::error(400, "invalid_file", "Arquivo do exame inválido.");
    }
    // The context has to be exactly one plain field. With none, with two, or with one sent as a
    // file, the default result stays and the next check refuses the request.
    auto context_json =
        context.size() == 1 && !context[0]->file_name ? parse_json(context[0]->data) : JsonParseResult{};
    if (!context_json || !context_json.value->is_object()) {
        return FakeReply::error(400, "bad_request", "Contexto do exame inválido.");
    }
    Json extracted = Json::object();
    for (const auto& measurement : kDemoMeasurements) extracted[measurement.key] = measurement.value;
    // The reply does not depend on what the files show, and the context comes back empty whatever
    // was sent. Only the proof changes, because each call adds a new UUID to it.
    return FakeReply::json(200, Json{{"context", Json::object()},
                                     {"extracted", std::move(extracted)},
                                     {"extraction_proof", "demo-proof-" + Uuid::new_v4().to_string()},
                                     {"extraction_notices", Json::array()},
                                     {"fmf", nullptr},
                                     {"calculation_status", Json{{"code", "ready"}}}});
}

FakeReply builder_measurements(const RecordedRequest& request) {
    Json body = request.json();
    // An unparseable body arrives here as a JSON null, so the is_object() test covers that case
    // too.
    if (!body.is_object() || !body.contains("extracted") || !body["extracted"].is_object()) {
        return FakeReply::error(400, "bad_request", "Dados inválidos.");
    }
    std::string text;
    for (const auto& measurement : kDemoMeasurements) {
        // Only the presence of a key counts, not its value: 150 sent for "hepatometria_d_mm" still
        // yields the line with 142 mm. Lines follow the table's order, and a request with no known
        // key gets 200 with an empty text.
        if (!body["extracted"].contains(measurement.key)) continue;
        if (!text.empty()) text += '\n';
        text += measurement.line;
    }
    return FakeReply::json(200, Json{{"text", text}});
}

// Keeps templates by id, each with a revision that starts at 1 and rises by one per update. Public
// methods take the mutex themselves; store() relies on its caller to hold it, since the mutex is
// not recursive.
class TemplateStore {
public:
    Json list() {
        std::lock_guard lock(mutex_);
        Json out = Json::array();
        // The map is sorted by id, and ids are random, so the list does not follow the order of
        // creation.
        for (const auto& [id, entry] : templates_) out.push_back(entry);
        return Json{{"templates", std::move(out)}};
    }

    FakeReply create(const Json& body) {
        if (!is_template(body)) return invalid();
        std::lock_guard lock(mutex_);
        // The reply is built from the stored entry while the lock is still held, so another thread
        // cannot change the entry halfway.
        return FakeReply::json(201, store(Uuid::new_v4().to_string(), body, 1));
    }

    // Uses the revision as an optimistic lock. If the stored revision is 3, a body with 3 is saved
    // as 4, and a second editor who still sends 3 gets 409. A missing revision reads as null and
    // conflicts as well.
    FakeReply update(const std::string& id, const Json& body) {
        // is_template() must come first because value() throws on anything but an object. The id
        // in the body has to repeat the one in the path.
        if (!is_template(body) || body.value("id", Json()) != Json(id)) return invalid();
        std::lock_guard lock(mutex_);
        auto it = templates_.find(id);
        if (it == templates_.end()) return not_found();
        if (body.value("revision", Json()) != it->second["revision"]) {
            return FakeReply::error(409, "template_conflict", "O modelo foi alterado em outro lugar. Recarregue-o.");
        }
        return FakeReply::json(200, store(id, body, it->second["revision"].get<int>() + 1));
    }

    FakeReply remove(const std::string& id) {
        std::lock_guard lock(mutex_);
        if (templates_.erase(id) == 0) return not_found();
        return FakeReply::json(200, Json::object());
    }

    // Creates a template from photos without reading them: the name is fixed and the body states
    // how many were sent. The result is stored like any created template, so it can be updated and
    // removed.
    FakeReply import(const RecordedRequest& request) {
        auto form = form_of(request);
        if (!form) return FakeReply::error(400, "bad_request", "Envie as fotos do laudo.");
        auto kinds = parts_named(*form, "report_kind");
        auto images = parts_named(*form, "image");
        if (kinds.size() != 1 || kinds[0]->data.empty() || images.empty() || images.size() > kMaxFiles) {
            return FakeReply::error(400, "invalid_file", "Envie de uma a cinco fotos do laudo.");
        }
        for (const auto* image : images) {
            // is_exam_file() also accepts PDFs, which this second test turns away. The order
            // matters: once the first test has passed, content_type is known to hold a value.
            if (!is_exam_file(*image) || !image->content_type->starts_with("image/")) {
                return FakeReply::error(400, "invalid_file", "Envie fotos do laudo de exemplo.");
            }
        }
        Json body{{"name", "Modelo importado"},
                  {"report_kind", kinds[0]->data},
                  {"body", "Modelo lido de " + std::to_string(images.size()) + " foto(s)."}};
        std::lock_guard lock(mutex_);
        return FakeReply::json(201, store(Uuid::new_v4().to_string(), body, 1));
    }

private:
    // Each contains() guards the lookup after it; operator[] on a const object must not be used
    // with an absent key.
    static bool is_template(const Json& body) {
        return body.is_object() && body.contains("name") && body["name"].is_string() && body.contains("report_kind") &&
               body["report_kind"].is_string() && body.contains("body") && body["body"].is_string();
    }
    static FakeReply invalid() { return FakeReply::error(400, "bad_request", "Dados do modelo inválidos."); }
    static FakeReply not_found() { return FakeReply::error(404, "template_not_found", "Modelo não encontrado."); }

    // Copies just the three checked fields, so an id, a revision or any extra key sent by the
    // client is not stored. Creates or overwrites the entry. The returned reference points into
    // the map and may be used only while the caller's lock is held.
    const Json& store(const std::string& id, const Json& body, int revision) {
        Json entry{{"id", id},
                   {"name", body.at("name")},
                   {"report_kind", body.at("report_kind")},
                   {"body", body.at("body")},
                   {"revision", revision}};
        return templates_[id] = std::move(entry);
    }

    std::mutex mutex_;
    std::map<std::string, Json> templates_;
};

// These are not in the store, so an update or removal under this id answers 404. To keep an
// example, a client posts it as a new template.
Json example_templates() {
    return Json{
        {"templates",
         Json::array({Json{{"id", "5e4d3c2b-1a09-4f8e-9d7c-6b5a4f3e2d1c"},
                           {"name", "Abdome total normal"},
                           {"report_kind", "abdome_total"},
                           {"body", "FÍGADO\nDimensões normais, contornos regulares.\n\nCONCLUSÃO:\nExame normal."},
                           {"revision", 1}}})}};
}

}  // namespace

void install_worksheet_routes(FakeService& service, SignedIn signed_in) {
    service.route("POST", "process-worksheet", guarded(signed_in, process_worksheet));
    service.route("POST", "me/report-builder/measurements", guarded(signed_in, builder_measurements));
}

// Each call makes a new, empty store. The handlers share its ownership, so it lives as long as one
// of them is still registered or running.
void install_template_routes(FakeService& service, SignedIn signed_in) {
    auto store = std::make_shared<TemplateStore>();
    constexpr std::string_view kItem = "me/report-templates/";
    service.route("GET", "me/report-templates",
                  guarded(signed_in, [store](const RecordedRequest&) { return FakeReply::json(200, store->list()); }));
    service.route("GET", "me/report-templates/examples",
                  guarded(signed_in, [](const RecordedRequest&) { return FakeReply::json(200, example_templates()); }));
    service.route("POST", "me/report-templates", guarded(signed_in, [store](const RecordedRequest& request) {
                      return store->create(request.json());
                  }));
    service.route("POST", "me/report-templates/import",
                  guarded(signed_in, [store](const RecordedRequest& request) { return store->import(request); }));
    // What follows the prefix is the id: "me/report-templates/abc" gives "abc". The service does
    // not match a prefix route when nothing follows it, so the id is not empty here.
    service.route_prefix("PUT", std::string(kItem), guarded(signed_in, [store, kItem](const RecordedRequest& request) {
                             return store->update(request.path.substr(kItem.size()), request.json());
                         }));
    service.route_prefix("DELETE", std::string(kItem),
                         guarded(signed_in, [store, kItem](const RecordedRequest& request) {
                             return store->remove(request.path.substr(kItem.size()));
                         }));
}

}  // namespace sormavine::test
