#include "commands/dispatcher.h"

#include <array>

#include "commands/account_commands.h"
#include "commands/args.h"
#include "commands/dictation_commands.h"
#include "commands/file_commands.h"
#include "commands/report_commands.h"
#include "commands/runtime_commands.h"
#include "commands/schema_commands.h"
#include "commands/session_commands.h"
#include "commands/template_commands.h"
#include "util/runtime.h"

namespace sormavine {

namespace {

namespace c = commands;

// Unwraps a Decoded<T> or returns its refusal from the handler.
#define DECODE(var, expr)                                          \
    auto var##_decoded = (expr);                                   \
    if (!var##_decoded) return reject(std::move(var##_decoded.error())); \
    auto var = std::move(*var##_decoded)

Args args_of(const CommandCall& call) { return Args(call.name, call.args); }

CommandOutcome h_bootstrap_session(AppState& s, const CommandCall&) { return c::bootstrap_session(s); }
CommandOutcome h_login_crm(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "LoginInput"));
    return c::login_crm(s, input);
}
CommandOutcome h_request_sms_code(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "WhatsAppCodeInput"));
    return c::request_sms_code(s, input);
}
CommandOutcome h_request_whatsapp_code(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "WhatsAppCodeInput"));
    return c::request_whatsapp_code(s, input);
}
CommandOutcome h_verify_whatsapp_code(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "WhatsAppVerification"));
    return c::verify_whatsapp_code(s, input);
}
CommandOutcome h_logout(AppState& s, const CommandCall&) { return c::logout(s); }
CommandOutcome h_runtime_info(AppState&, const CommandCall&) { return c::runtime_info(); }
CommandOutcome h_start_dictation(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(channel_id, args.channel("events"));
    DECODE(builder, args.optional_value("builder"));
    std::shared_ptr<EventChannel> events = call.open_channel ? call.open_channel(channel_id) : nullptr;
    if (!events) return reject(refuse_argument("events", call.name, "the channel is not available"));
    return c::start_dictation(s, std::move(events), std::move(builder), call.window_label);
}
CommandOutcome h_stop_dictation(AppState& s, const CommandCall& call) {
    DECODE(cancel, args_of(call).boolean("cancel"));
    return c::stop_dictation(s, cancel, call.window_label);
}
CommandOutcome h_discard_report_pdf(AppState& s, const CommandCall& call) {
    DECODE(handle, args_of(call).uuid("handle"));
    return c::discard_report_pdf(s, handle);
}
CommandOutcome h_get_report_schema(AppState& s, const CommandCall&) { return c::get_report_schema(s); }
CommandOutcome h_validate_report(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "ValidateReportInput"));
    return c::validate_report(s, input);
}
CommandOutcome h_recalculate_report(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "ReportDataInput"));
    return c::recalculate_report(s, input);
}
CommandOutcome h_builder_conclusion(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).value("input"));
    return c::builder_conclusion(s, input);
}
CommandOutcome h_builder_measurements(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).value("input"));
    return c::builder_measurements(s, input);
}
CommandOutcome h_generate_report(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "GenerateReportInput"));
    return c::generate_report(s, input);
}
CommandOutcome h_open_report_pdf(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::open_report_pdf(s, id);
}
CommandOutcome h_save_report_pdf(AppState& s, const CommandCall& call) {
    DECODE(handle, args_of(call).uuid("handle"));
    return c::save_report_pdf(s, handle);
}
CommandOutcome h_get_report_history(AppState& s, const CommandCall&) { return c::get_report_history(s); }
CommandOutcome h_get_report_revision(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::get_report_revision(s, id);
}
CommandOutcome h_list_report_templates(AppState& s, const CommandCall& call) {
    DECODE(examples, args_of(call).boolean("examples"));
    return c::list_report_templates(s, examples);
}
CommandOutcome h_save_report_template(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "TemplateInput"));
    return c::save_report_template(s, input);
}
CommandOutcome h_delete_report_template(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::delete_report_template(s, id);
}
CommandOutcome h_import_report_template(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(ids, args.uuid_list("ids"));
    DECODE(kind, args.text("reportKind"));
    return c::import_report_template(s, ids, kind);
}
CommandOutcome h_pick_worksheet_files(AppState& s, const CommandCall& call) {
    DECODE(current, args_of(call).uuid_list("current"));
    return c::pick_worksheet_files(s, current);
}
CommandOutcome h_discard_worksheet_file(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::discard_worksheet_file(s, id);
}
CommandOutcome h_process_worksheet(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(ids, args.uuid_list("ids"));
    DECODE(context, args.value("context"));
    return c::process_worksheet(s, ids, context);
}
CommandOutcome h_get_training(AppState& s, const CommandCall& call) {
    DECODE(kind, args_of(call).text("reportKind"));
    return c::get_training(s, kind);
}
CommandOutcome h_upload_training(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(ids, args.uuid_list("ids"));
    DECODE(kind, args.text("reportKind"));
    return c::upload_training(s, ids, kind);
}
CommandOutcome h_retry_training(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::retry_training(s, id);
}
CommandOutcome h_training_file(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::training_file(s, id);
}
CommandOutcome h_get_me(AppState& s, const CommandCall&) { return c::get_me(s); }
CommandOutcome h_update_profile(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "ProfileInput"));
    return c::update_profile(s, input);
}
CommandOutcome h_delete_account(AppState& s, const CommandCall&) { return c::delete_account(s); }
CommandOutcome h_get_doctor_signature(AppState& s, const CommandCall&) { return c::get_doctor_signature(s); }
CommandOutcome h_save_doctor_signature(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).value("input"));
    return c::save_doctor_signature(s, input);
}
CommandOutcome h_get_ledger(AppState& s, const CommandCall&) { return c::get_ledger(s); }
CommandOutcome h_update_reference_preferences(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "ReferencePreferencesInput"));
    return c::update_reference_preferences(s, input);
}
CommandOutcome h_list_clinics(AppState& s, const CommandCall&) { return c::list_clinics(s); }
CommandOutcome h_create_clinic(AppState& s, const CommandCall&) { return c::create_clinic(s); }
CommandOutcome h_update_clinic(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "ClinicInput"));
    return c::update_clinic(s, input);
}
CommandOutcome h_update_clinic_by_id(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(id, args.uuid("id"));
    DECODE(input, args.record("input", "ClinicInput"));
    return c::update_clinic_by_id(s, id, input);
}
CommandOutcome h_archive_clinic(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::archive_clinic(s, id);
}
CommandOutcome h_activate_clinic(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::activate_clinic(s, id);
}
CommandOutcome h_pick_clinic_logo(AppState& s, const CommandCall&) { return c::pick_clinic_logo(s); }
CommandOutcome h_upload_clinic_logo(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::upload_clinic_logo(s, id);
}
CommandOutcome h_get_clinic_logo(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("clinicId"));
    return c::get_clinic_logo(s, id);
}
CommandOutcome h_delete_clinic_logo(AppState& s, const CommandCall&) { return c::delete_clinic_logo(s); }
CommandOutcome h_create_equipment(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "EquipmentInput"));
    return c::create_equipment(s, input);
}
CommandOutcome h_update_equipment(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(id, args.uuid("id"));
    DECODE(input, args.record("input", "EquipmentInput"));
    return c::update_equipment(s, id, input);
}
CommandOutcome h_search_patients(AppState& s, const CommandCall& call) {
    DECODE(query, args_of(call).text("query"));
    return c::search_patients(s, query);
}
CommandOutcome h_create_patient(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "PatientInput"));
    return c::create_patient(s, input);
}
CommandOutcome h_update_patient(AppState& s, const CommandCall& call) {
    auto args = args_of(call);
    DECODE(id, args.uuid("id"));
    DECODE(input, args.record("input", "PatientInput"));
    return c::update_patient(s, id, input);
}
CommandOutcome h_delete_patient(AppState& s, const CommandCall& call) {
    DECODE(id, args_of(call).uuid("id"));
    return c::delete_patient(s, id);
}
CommandOutcome h_resolve_review_patient(AppState& s, const CommandCall& call) {
    DECODE(input, args_of(call).record("input", "ResolveReviewPatientInput"));
    return c::resolve_review_patient(s, input);
}

#undef DECODE

using M = CommandMode;

constexpr std::array<CommandSpec, 55> kCommands{{
    {"bootstrap_session", M::Async, h_bootstrap_session},
    {"login_crm", M::Async, h_login_crm},
    {"request_sms_code", M::Async, h_request_sms_code},
    {"request_whatsapp_code", M::Async, h_request_whatsapp_code},
    {"verify_whatsapp_code", M::Async, h_verify_whatsapp_code},
    {"logout", M::Async, h_logout},
    {"runtime_info", M::Sync, h_runtime_info},
    {"start_dictation", M::Async, h_start_dictation},
    {"stop_dictation", M::Sync, h_stop_dictation},
    {"discard_report_pdf", M::Sync, h_discard_report_pdf},
    {"get_report_schema", M::Async, h_get_report_schema},
    {"validate_report", M::Async, h_validate_report},
    {"recalculate_report", M::Async, h_recalculate_report},
    {"builder_conclusion", M::Async, h_builder_conclusion},
    {"builder_measurements", M::Async, h_builder_measurements},
    {"generate_report", M::Async, h_generate_report},
    {"open_report_pdf", M::Async, h_open_report_pdf},
    {"save_report_pdf", M::Async, h_save_report_pdf},
    {"get_report_history", M::Async, h_get_report_history},
    {"get_report_revision", M::Async, h_get_report_revision},
    {"list_report_templates", M::Async, h_list_report_templates},
    {"save_report_template", M::Async, h_save_report_template},
    {"delete_report_template", M::Async, h_delete_report_template},
    {"import_report_template", M::Async, h_import_report_template},
    {"pick_worksheet_files", M::Async, h_pick_worksheet_files},
    {"discard_worksheet_file", M::Async, h_discard_worksheet_file},
    {"process_worksheet", M::Async, h_process_worksheet},
    {"get_training", M::Async, h_get_training},
    {"upload_training", M::Async, h_upload_training},
    {"retry_training", M::Async, h_retry_training},
    {"training_file", M::Async, h_training_file},
    {"get_me", M::Async, h_get_me},
    {"update_profile", M::Async, h_update_profile},
    {"delete_account", M::Async, h_delete_account},
    {"get_doctor_signature", M::Async, h_get_doctor_signature},
    {"save_doctor_signature", M::Async, h_save_doctor_signature},
    {"get_ledger", M::Async, h_get_ledger},
    {"update_reference_preferences", M::Async, h_update_reference_preferences},
    {"list_clinics", M::Async, h_list_clinics},
    {"create_clinic", M::Async, h_create_clinic},
    {"update_clinic", M::Async, h_update_clinic},
    {"update_clinic_by_id", M::Async, h_update_clinic_by_id},
    {"archive_clinic", M::Async, h_archive_clinic},
    {"activate_clinic", M::Async, h_activate_clinic},
    {"pick_clinic_logo", M::Async, h_pick_clinic_logo},
    {"upload_clinic_logo", M::Async, h_upload_clinic_logo},
    {"get_clinic_logo", M::Async, h_get_clinic_logo},
    {"delete_clinic_logo", M::Async, h_delete_clinic_logo},
    {"create_equipment", M::Async, h_create_equipment},
    {"update_equipment", M::Async, h_update_equipment},
    {"search_patients", M::Async, h_search_patients},
    {"create_patient", M::Async, h_create_patient},
    {"update_patient", M::Async, h_update_patient},
    {"delete_patient", M::Async, h_delete_patient},
    {"resolve_review_patient", M::Async, h_resolve_review_patient},
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : kCommands) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

std::string command_not_found_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

CommandReply run_command(const CommandSpec& spec, AppState& state, const CommandCall& call) {
    try {
        return reply_from_outcome(spec.handler(state, call));
    } catch (const std::exception&) {
        return reply_from_outcome(reject(CommandError::make("internal_error", "O aplicativo não conseguiu concluir esta ação.")));
    } catch (...) {
        return reply_from_outcome(reject(CommandError::make("internal_error", "O aplicativo não conseguiu concluir esta ação.")));
    }
}

bool dispatch_command(AppState& state, CommandCall call) {
    const CommandSpec* spec = find_command(call.name);
    if (!spec) return false;
    if (spec->mode == CommandMode::Sync) {
        auto reply = run_command(*spec, state, call);
        call.reply(std::move(reply));
        return true;
    }
    WorkerPool::shared().spawn([spec, &state, call = std::move(call)]() mutable {
        auto reply = run_command(*spec, state, call);
        call.reply(std::move(reply));
    });
    return true;
}

CommandReply reply_from_outcome(const CommandOutcome& outcome) {
    if (outcome) return CommandReply{true, outcome->text()};
    if (const auto* error = std::get_if<CommandError>(&outcome.error())) {
        return CommandReply{false, error->serialize().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
    }
    return CommandReply{false, dump_json(Json(std::get<ArgumentRefusal>(outcome.error()).text))};
}

}  // namespace sormavine
