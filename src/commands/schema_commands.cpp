/*
 * Gets the report schema by giving the loader two sources, the copy embedded in the program and a
 * fetch through the API client.
 */
#include "commands/schema_commands.h"

#include "schema/embedded_schema.h"
#include "schema/schema_fetch.h"
#include "schema/schema_loading.h"

namespace sormavine::commands {

CommandOutcome get_report_schema(AppState& state) {
    return to_outcome(
        schema::load_report_schema(schema::embedded_report_schema(), schema::fetch_from_service(*state.api)));
}

}  // namespace sormavine::commands
