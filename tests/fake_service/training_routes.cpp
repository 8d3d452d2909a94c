/*
 * Keeps uploaded training samples by report kind and serves upload, polling, retry and file
 * download from one shared store. An upload is checked in full by its route before the store sees
 * it. Reading a kind is what drives the analysis: there is no timer or thread, so a sample stays
 * where it is until someone asks. A failed sample is left out of that progress until a retry
 * queues it again.
 */
#include "fake_service/training_routes.h"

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

// The closing slash keeps this prefix from also matching "me/training-samples/...", whose ninth
// letter onwards would otherwise be read as a kind.
constexpr std::string_view kTrainingPrefix = "me/training/";
constexpr std::string_view kSamplePrefix = "me/training-samples/";
constexpr std::size_t kMaxSamplesPerUpload = 5;

// An upload starts as "queued" through the default below. "failed" can enter only through a seed,
// since no step of the store sets it.
struct Sample {
    std::string id;
    std::string status = "queued";
    std::string mime_type;
    std::string bytes;
};

// The revision counts incorporated samples and never goes down. The id is fixed when the entry is
// created, but view_locked() withholds it until there is a sample.
struct KindTraining {
    std::string id = Uuid::new_v4().to_string();
    int revision = 0;
    std::vector<Sample> samples;
};

// What the analysis of a sample taught, once it is done.
Json sample_json(const Sample& sample) {
    // Summary and contributions appear only in the final state; in every other state the keys are
    // still present, but empty.
    bool done = sample.status == "incorporated";
    Json contributions = Json::array();
    if (done) {
        contributions.push_back(Json{{"purpose", "writing"},
                                     {"key", "conclusion_style"},
                                     {"value", "Conclusão em frases curtas, com a idade gestacional primeiro."},
                                     {"variant", "default"},
                                     {"page", 1},
                                     {"region", Json::array({0.1, 0.6, 0.8, 0.2})}});
    }
    return Json{{"id", sample.id},
                {"status", sample.status},
                {"mime_type", sample.mime_type},
                {"summary", done ? "Laudo de exemplo com biometria fetal e conclusão resumida." : ""},
                {"contributions", std::move(contributions)},
                {"questions", Json::array()}};
}

// Public methods take the mutex and then work on kinds_ directly; view_locked() expects it to be
// held already, as std::mutex cannot be locked twice by one thread.
class TrainingStore {
public:
    // A read moves each waiting sample one step on; a newly incorporated one
    // raises the learned guide's version.
    Json read(const std::string& kind) {
        std::lock_guard lock(mutex_);
        // The index operator creates the entry on first use, so a kind nobody has trained reads as
        // an empty view and not as an error.
        KindTraining& training = kinds_[kind];
        for (Sample& sample : training.samples) {
            // The else keeps a sample to one step per read. A queued sample is shown as
            // "processing" by the first read and "incorporated" by the second, which also takes
            // the revision from 0 to 1. Two samples finishing in the same read raise it by 2.
            if (sample.status == "processing") {
                sample.status = "incorporated";
                training.revision += 1;
            } else if (sample.status == "queued") {
                sample.status = "processing";
            }
        }
        return view_locked(kind, training);
    }

    // Trusts the caller to have checked the number and content of the parts. The reply shows new
    // samples as "queued", since adding does not advance anything.
    Json add(const std::string& kind, const std::vector<FormPart>& parts) {
        std::lock_guard lock(mutex_);
        KindTraining& training = kinds_[kind];
        for (const FormPart& part : parts) {
            // The type is kept because the file route sends it back as the content type; a part
            // that declares none is stored as generic binary.
            training.samples.push_back(Sample{.id = Uuid::new_v4().to_string(),
                                              .mime_type = part.content_type.value_or("application/octet-stream"),
                                              .bytes = part.data});
        }
        return view_locked(kind, training);
    }

    void seed(const TrainingSeed& seed) {
        std::lock_guard lock(mutex_);
        KindTraining& training = kinds_[seed.report_kind];
        training.samples.push_back(Sample{.id = Uuid::new_v4().to_string(),
                                          .status = seed.status,
                                          .mime_type = seed.mime_type,
                                          .bytes = seed.bytes});
        // Counts the sample as read() would have done; otherwise the view could show an
        // incorporated sample beside revision 0 and a null guide.
        if (seed.status == "incorporated") training.revision += 1;
    }

    // Searches every kind, as the path names only the sample. It returns a copy because a
    // reference could dangle once the lock is released and another upload grows the vector.
    std::optional<Sample> find(const std::string& id) {
        std::lock_guard lock(mutex_);
        for (const auto& [kind, training] : kinds_) {
            for (const Sample& sample : training.samples) {
                if (sample.id == id) return sample;
            }
        }
        return std::nullopt;
    }

    // Only a failed sample goes back to the queue; for one in another state the call changes
    // nothing and still answers the current view, so repeating a retry is harmless. Nullopt means
    // that no kind holds the id.
    std::optional<Json> retry(const std::string& id) {
        std::lock_guard lock(mutex_);
        for (auto& [kind, training] : kinds_) {
            for (Sample& sample : training.samples) {
                if (sample.id != id) continue;
                if (sample.status == "failed") sample.status = "queued";
                return view_locked(kind, training);
            }
        }
        return std::nullopt;
    }

private:
    static Json view_locked(const std::string& kind, const KindTraining& training) {
        Json samples = Json::array();
        for (const Sample& sample : training.samples) samples.push_back(sample_json(sample));
        // The guide travels as JSON text inside a string, hence dump(), so a client has to parse
        // it a second time. It stays null until a first sample has been incorporated.
        Json guide = training.revision > 0
                         ? Json(Json{{"version", training.revision}, {"tone", "objetivo"}}.dump())
                         : Json(nullptr);
        return Json{{"id", training.samples.empty() ? Json(nullptr) : Json(training.id)},
                    {"report_kind", kind},
                    {"revision", training.revision},
                    {"guide", std::move(guide)},
                    {"samples", std::move(samples)}};
    }

    std::mutex mutex_;
    std::map<std::string, KindTraining> kinds_;
};

// The same rule the service applies to a kind in a path.
bool is_report_kind(std::string_view kind) {
    // Accepts 1 to 80 characters from lowercase ASCII letters, digits and underscore.
    // "obstetrico1_tri" passes, while a path with a further segment, such as "abc/def", fails on
    // the slash.
    if (kind.empty() || kind.size() > 80) return false;
    for (char c : kind) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

FakeReply unknown_kind() { return FakeReply::error(422, "invalid_report_kind", "Tipo de laudo inválido."); }
FakeReply unknown_sample() { return FakeReply::error(404, "not_found", "Amostra não encontrada."); }

// "<id>/<action>" after the samples' prefix, split; empty when it is not that.
std::pair<std::string, std::string> sample_action(const std::string& path) {
    // The path must begin with the prefix, which the route guarantees. Only the first slash
    // splits: "x/retry" gives "x" and "retry", while "x/retry/y" gives the action "retry/y", which
    // no handler accepts.
    std::string rest = path.substr(kSamplePrefix.size());
    auto slash = rest.find('/');
    if (slash == std::string::npos) return {};
    return {rest.substr(0, slash), rest.substr(slash + 1)};
}

}  // namespace

void install_training_routes(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in,
                             const std::vector<TrainingSeed>& seeds) {
    // Handlers capture this pointer by value, so the store lives as long as the routes do.
    auto store = std::make_shared<TrainingStore>();
    for (const TrainingSeed& seed : seeds) store->seed(seed);
    auto guarded = [signed_in](auto handler) { return signed_in_only(signed_in, std::move(handler)); };

    service.route_prefix("GET", std::string(kTrainingPrefix), guarded([store](const RecordedRequest& request) {
        std::string kind = request.path.substr(kTrainingPrefix.size());
        if (!is_report_kind(kind)) return unknown_kind();
        return FakeReply::json(200, store->read(kind));
    }));
    service.route_prefix("POST", std::string(kTrainingPrefix), guarded([store](const RecordedRequest& request) {
        std::string kind = request.path.substr(kTrainingPrefix.size());
        if (!is_report_kind(kind)) return unknown_kind();
        auto parts = parse_form_data(request.header("Content-Type").value_or(""), request.body);
        // The null test must come first, since the other two look inside the parsed parts. A
        // missing Content-Type reaches the parser as an empty string.
        if (!parts || parts->empty() || parts->size() > kMaxSamplesPerUpload) {
            return FakeReply::error(422, "invalid_file", "Envie até cinco arquivos.");
        }
        // Looks at every part before anything is stored, so one bad file among five rejects the
        // whole upload and leaves the kind unchanged.
        for (const FormPart& part : *parts) {
            if (part.name != "image" || part.data.empty()) {
                return FakeReply::error(422, "invalid_file", "Envie até cinco arquivos.");
            }
        }
        return FakeReply::json(200, store->add(kind, *parts));
    }));
    service.route_prefix("POST", std::string(kSamplePrefix), guarded([store](const RecordedRequest& request) {
        auto [id, action] = sample_action(request.path);
        if (action != "retry") return unknown_sample();
        auto training = store->retry(id);
        return training ? FakeReply::json(200, *training) : unknown_sample();
    }));
    service.route_prefix("GET", std::string(kSamplePrefix), guarded([store](const RecordedRequest& request) {
        auto [id, action] = sample_action(request.path);
        // The lookup runs only for "file"; another action and an unknown id both end in the same
        // 404.
        auto found = action == "file" ? store->find(id) : std::nullopt;
        if (!found) return unknown_sample();
        return FakeReply::text(200, found->bytes, found->mime_type);
    }));
}

}  // namespace sormavine::test
