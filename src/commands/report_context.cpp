/*
 * Refuses a context without a usable report kind or patient, with one message for both.
 */
#include "commands/report_context.h"

#include "error/messages.h"
#include "util/text.h"

namespace sormavine {

namespace {

// A missing key, a null, a number and a blank string all give false. The type test must precede
// get_ref, which throws on a value that is not a string.
bool has_non_blank_text(const Json& context, const char* key) {
    auto it = context.find(key);
    return it != context.end() && it->is_string() && is_non_blank(it->get_ref<const std::string&>());
}

}  // namespace

Result<void> require_report_context(const Json& context) {
    if (!context.is_object() || !has_non_blank_text(context, "report_kind") ||
        !has_non_blank_text(context, "patient_id")) {
        return fail(kReportContextMissing);
    }
    return {};
}

}  // namespace sormavine
