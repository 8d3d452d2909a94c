/*
 * Finds a page's call by name in one constant table, runs its handler and turns the outcome into
 * the reply sent back. dispatch_command stamps the call with the main page's count, then either
 * runs the handler on the calling thread or queues it on the worker pool, where a reply worked out
 * ahead is used before the handler is tried. Both ways go through run_command, which catches what
 * a handler throws, and reply_from_outcome, which writes the JSON. The table does not change after
 * compilation, so pointers to its entries can be kept by queued tasks.
 */
#include "commands/dispatcher.h"

#include <array>

#include "commands/account_commands.h"
#include "commands/adapter.h"
#include "commands/args.h"
#include "commands/dictation_commands.h"
#include "commands/file_commands.h"
#include "commands/report_commands.h"
#include "commands/runtime_commands.h"
#include "commands/schema_commands.h"
#include "commands/session_commands.h"
#include "commands/template_commands.h"
#include "error/messages.h"
#include "util/runtime.h"

namespace sormavine {

namespace {

namespace c = commands;

// The dictation commands also read the caller's window and open the call's
// channel, which no argument key carries.
CommandOutcome h_start_dictation(AppState& s, const CommandCall& call) {
    // Both arguments are decoded before the channel is opened, so a call refused for a bad
    // argument never opens one.
    Args args(call.name, call.args);
    auto channel_id = args.channel("events");
    if (!channel_id) return reject(refuse_argument("events", call.name, channel_id.error()));
    auto builder = args.optional_value("builder");
    if (!builder) return reject(refuse_argument("builder", call.name, builder.error()));
    // The opener may be unset, and calling an empty std::function throws. Testing it first turns
    // that case into the same refusal as a null channel, instead of the internal error run_command
    // would give.
    std::shared_ptr<EventChannel> events = call.open_channel ? call.open_channel(*channel_id) : nullptr;
    if (!events) return reject(refuse_argument("events", call.name, "the channel is not available"));
    // This returns only when the dictation session is over, so it holds its thread throughout. The
    // table entry must therefore stay Async: on the main thread it would block the stop_dictation
    // call meant to end it.
    return c::start_dictation(s, std::move(events), std::move(*builder), call.window_label, call.page);
}

// Runs on the calling thread, so a stop is not queued behind workers, one of which the running
// session occupies.
CommandOutcome h_stop_dictation(AppState& s, const CommandCall& call) {
    auto cancel = Args(call.name, call.args).boolean("cancel");
    if (!cancel) return reject(refuse_argument("cancel", call.name, cancel.error()));
    return c::stop_dictation(s, *cancel, call.window_label);
}

// The body needs neither the state nor the call; this wrapper only gives it the signature
// CommandSpec::handler requires.
CommandOutcome h_runtime_info(AppState&, const CommandCall&) { return c::runtime_info(); }

using M = CommandMode;

// The size must equal the number of entries. One entry too many does not compile, but one too few
// leaves a last entry with an empty name and a null handler, which find_command would return for
// an empty name. Entries written with command<> list the body and its argument keys; the three
// written out by hand use the handlers above. A key here must match the one its handler reads, as
// "events" and "builder" do for start_dictation.
constexpr std::array<CommandSpec, 55> kCommands{{
    command<c::bootstrap_session>("bootstrap_session"),
    command<c::login_crm, "input">("login_crm"),
    command<c::request_sms_code, "input">("request_sms_code"),
    command<c::request_whatsapp_code, "input">("request_whatsapp_code"),
    command<c::verify_whatsapp_code, "input">("verify_whatsapp_code"),
    command<c::logout>("logout"),
    {"runtime_info", M::Sync, h_runtime_info},
    {"start_dictation", M::Async, h_start_dictation, kArgumentKeys<"events", "builder">},
    {"stop_dictation", M::Sync, h_stop_dictation, kArgumentKeys<"cancel">},
    command<c::discard_report_pdf, "handle">("discard_report_pdf", M::Sync),
    command<c::get_report_schema>("get_report_schema"),
    command<c::validate_report, "input">("validate_report"),
    command<c::recalculate_report, "input">("recalculate_report"),
    command<c::builder_conclusion, "input">("builder_conclusion"),
    command<c::builder_measurements, "input">("builder_measurements"),
    command<c::generate_report, "input">("generate_report"),
    command<c::open_report_pdf, "id">("open_report_pdf"),
    command<c::save_report_pdf, "handle">("save_report_pdf"),
    command<c::get_report_history>("get_report_history"),
    command<c::get_report_revision, "id">("get_report_revision"),
    command<c::list_report_templates, "examples">("list_report_templates"),
    command<c::save_report_template, "input">("save_report_template"),
    command<c::delete_report_template, "id">("delete_report_template"),
    command<c::import_report_template, "ids", "reportKind">("import_report_template"),
    command<c::pick_worksheet_files, "current">("pick_worksheet_files"),
    command<c::discard_worksheet_file, "id">("discard_worksheet_file"),
    command<c::process_worksheet, "ids", "context">("process_worksheet"),
    command<c::get_training, "reportKind">("get_training"),
    command<c::upload_training, "ids", "reportKind">("upload_training"),
    command<c::retry_training, "id">("retry_training"),
    command<c::training_file, "id">("training_file"),
    command<c::get_me>("get_me"),
    command<c::update_profile, "input">("update_profile"),
    command<c::delete_account>("delete_account"),
    command<c::get_doctor_signature>("get_doctor_signature"),
    command<c::save_doctor_signature, "input">("save_doctor_signature"),
    command<c::get_ledger>("get_ledger"),
    command<c::update_reference_preferences, "input">("update_reference_preferences"),
    command<c::list_clinics>("list_clinics"),
    command<c::create_clinic>("create_clinic"),
    command<c::update_clinic, "input">("update_clinic"),
    command<c::update_clinic_by_id, "id", "input">("update_clinic_by_id"),
    command<c::archive_clinic, "id">("archive_clinic"),
    command<c::activate_clinic, "id">("activate_clinic"),
    command<c::pick_clinic_logo>("pick_clinic_logo"),
    command<c::upload_clinic_logo, "id">("upload_clinic_logo"),
    command<c::get_clinic_logo, "clinicId">("get_clinic_logo"),
    command<c::delete_clinic_logo>("delete_clinic_logo"),
    command<c::create_equipment, "input">("create_equipment"),
    command<c::update_equipment, "id", "input">("update_equipment"),
    command<c::search_patients, "query">("search_patients"),
    command<c::create_patient, "input">("create_patient"),
    command<c::update_patient, "id", "input">("update_patient"),
    command<c::delete_patient, "id">("delete_patient"),
    command<c::resolve_review_patient, "input">("resolve_review_patient"),
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

// A linear scan with exact, case-sensitive comparison, where the first match wins, so a duplicated
// name would hide the later entry. The pointer refers to static storage and stays valid for a
// worker task that runs after dispatch_command has returned.
const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : kCommands) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

std::string command_not_found_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

// An exception must not leave here, because both callers send the reply only after this returns,
// and the page would be left without one. What was thrown is not passed on: the page sees the
// general internal error. Expected failures come back as outcomes instead and keep their own text.
CommandReply run_command(const CommandSpec& spec, AppState& state, const CommandCall& call) {
    try {
        return reply_from_outcome(spec.handler(state, call));
    } catch (const std::exception&) {
        return reply_from_outcome(reject(CommandError::of(errors::kInternalError)));
    } catch (...) {
        return reply_from_outcome(reject(CommandError::of(errors::kInternalError)));
    }
}

namespace {

// An asynchronous command's reply, on its worker: the reply worked out ahead
// for its first call (waited for when still on its way), else the body's.
// Only workers look for replies worked out ahead, so that no synchronous
// command can ever hold the main thread waiting for a request.
CommandReply answer_on_worker(const CommandSpec& spec, AppState& state, const CommandCall& call) {
    // Taking empties the entry, so the first get_me may get the early reply while a second one
    // runs the handler. The call's arguments are not consulted, which suits the commands started
    // ahead because they read none.
    if (auto early = state.early_replies.take(spec.name)) return std::move(*early);
    return run_command(spec, state, call);
}

}  // namespace

bool dispatch_command(AppState& state, CommandCall call) {
    const CommandSpec* spec = find_command(call.name);
    // Nothing has been sent at this point, so the caller still owes the page an answer for an
    // unknown name.
    if (!spec) return false;
    // On the main thread, in the order the page's calls and the end of its
    // web process are seen there.
    call.page = state.main_page.load();
    // The reply callback runs before dispatch_command returns, on the caller's own thread.
    if (spec->mode == CommandMode::Sync) {
        auto reply = run_command(*spec, state, call);
        call.reply(std::move(reply));
        return true;
    }
    // The call is moved into the task, but the state is captured by reference and must outlive
    // every queued task. The page count was copied into the call beforehand, so start_dictation
    // can tell that the page has changed while the task waited.
    WorkerPool::shared().spawn([spec, &state, call = std::move(call)]() mutable {
        auto reply = answer_on_worker(*spec, state, call);
        call.reply(std::move(reply));
    });
    return true;
}

CommandReply reply_from_outcome(const CommandOutcome& outcome) {
    // The value was serialised when the ReplyValue was built, so its text is passed on unchanged.
    if (outcome) return CommandReply{true, outcome->text()};
    if (const auto* error = std::get_if<CommandError>(&outcome.error())) {
        // Invalid UTF-8 is replaced, because a strict dump would throw. This function also runs
        // inside run_command's catch blocks, where a new exception would escape.
        return CommandReply{false, error->serialize().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
    }
    // The only other alternative is ArgumentRefusal. Its text becomes a JSON string, so abc is
    // sent as "abc" with the quotes, and the page can tell it from an error object.
    return CommandReply{false, dump_json(Json(std::get<ArgumentRefusal>(outcome.error()).text))};
}

}  // namespace sormavine
