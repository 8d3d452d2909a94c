#include "schema/schema_fetch.h"

namespace sormavine::schema {

SchemaFetch fetch_from_service(ApiClient& api) {
    return [&api]() -> Result<std::optional<std::string>> {
        // Whatever goes wrong from here on, the embedded copy stands in and
        // the reason is not reported: the page works the same either way.
        auto response = api.send({.path = "report-schema",
                                  .auth = Auth::None,
                                  .total_limit = api.schema_timeout(),
                                  .body_cap = kFetchedSchemaLimit});
        if (!response || !response->is_success()) return std::optional<std::string>{};
        auto body = response->read_body(kFetchedSchemaLimit);
        if (!body) return std::optional<std::string>{};
        return std::optional<std::string>{std::string(*body)};
    };
}

}  // namespace sormavine::schema
