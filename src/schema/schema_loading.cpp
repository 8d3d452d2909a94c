#include "schema/schema_loading.h"

#include "schema/page_reading.h"
#include "schema/schema_validation.h"

namespace sormavine::schema {

namespace {

Json reply(Json schema, const char* source) {
    Json out = Json::object();
    out["schema"] = std::move(schema);
    out["source"] = source;
    return out;
}

}  // namespace

Result<Json> load_report_schema(std::string_view embedded_text, const SchemaFetch& fetch) {
    auto embedded = parse_json(embedded_text);
    if (!embedded) return fail(kInvalidBundle);

    auto body = fetch();
    if (!body) return std::unexpected(std::move(body.error()));
    if (!*body || (*body)->size() > kFetchedSchemaLimit) return reply(std::move(*embedded.value), kSourceBundle);

    auto fetched = parse_json(**body);
    // A copy the page could not read would stop the interface at every start,
    // so it counts as invalid like any other.
    if (fetched && validate_network_schema(*fetched.value, *embedded.value) && page_can_read_schema(*fetched.value)) {
        return reply(std::move(*fetched.value), kSourceNetwork);
    }
    return reply(std::move(*embedded.value), kSourceBundle);
}

}  // namespace sormavine::schema
