#pragma once
// Command bodies: report templates and training samples.
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_state.h"
#include "commands/args.h"
#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine::commands {

struct TemplateInput {
    static constexpr std::string_view kRecord = "TemplateInput";
    std::optional<Uuid> id;
    std::optional<std::int32_t> revision;
    std::string name;
    std::string report_kind;
    std::string body;
    static Decoded<TemplateInput> decode(const Json& value);
};

// The reply of `training_file`: the sample's bytes and their type, in this
// order.
struct TrainingFileReply {
    std::string base64;
    std::string mime_type;
    nlohmann::ordered_json to_json() const { return {{"base64", base64}, {"mime_type", mime_type}}; }
};

// 1 to 80 bytes, each a lower-case ASCII letter, a digit or "_": such a
// kind goes into a request path as it is.
bool is_valid_report_kind(std::string_view kind);

CommandOutcome list_report_templates(AppState& state, bool examples);
CommandOutcome save_report_template(AppState& state, const TemplateInput& input);
CommandOutcome delete_report_template(AppState& state, const Uuid& id);
CommandOutcome import_report_template(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind);
CommandOutcome get_training(AppState& state, const std::string& report_kind);
CommandOutcome upload_training(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind);
CommandOutcome retry_training(AppState& state, const Uuid& id);
CommandOutcome training_file(AppState& state, const Uuid& id);

}  // namespace sormavine::commands
