#pragma once
// Whether the page's own reading of a report schema would accept it. The page
// refuses some documents that the contract check passes (array-form records,
// enumeration objects, a missing pathology catalogue...), and a refused
// schema would stop the interface on every start.
#include "util/json.h"

namespace sormavine::schema {

bool page_can_read_schema(const Json& schema);

}  // namespace sormavine::schema
