#include "schema/schema_fetch.h"

namespace sormavine::schema {

SchemaFetch fetch_from_service(const ApiClient& api) {
    return [&api]() -> Result<std::optional<std::string>> {
        auto url = api.api_url("report-schema");
        if (!url) return std::unexpected(std::move(url.error()));

        HttpRequest request;
        request.method = HttpMethod::Get;
        request.url = std::move(*url);
        request.total_limit = api.schema_timeout();
        request.body_cap = kFetchedSchemaLimit;
        request.body_carries_secret = false;

        // Whatever goes wrong from here on, the embedded copy stands in and
        // the reason is not reported: the page works the same either way.
        auto response = api.http().send(request);
        if (!response || !response->is_success()) return std::optional<std::string>{};
        auto body = response->read_body(kFetchedSchemaLimit);
        if (!body) return std::optional<std::string>{};
        return std::optional<std::string>{std::string(*body)};
    };
}

}  // namespace sormavine::schema
