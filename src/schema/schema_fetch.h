#pragma once
// The service's copy of the report schema: a plain GET without the bearer
// token, limited as a whole to the client's schema time limit.
#include "api/api_client.h"
#include "schema/schema_loading.h"

namespace sormavine::schema {

// The fetch for load_report_schema. `api` must outlive the returned function.
SchemaFetch fetch_from_service(ApiClient& api);

}  // namespace sormavine::schema
