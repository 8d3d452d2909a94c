#pragma once
// Whether a fetched report schema may stand in for the embedded one.
#include "util/json.h"

namespace sormavine::schema {

// True when `fetched` decodes, is not older than `embedded`, still offers
// every report kind of `embedded` and is consistent in itself. Never fails;
// which rule refused a copy is deliberately not reported.
bool validate_network_schema(const Json& fetched, const Json& embedded);

}  // namespace sormavine::schema
