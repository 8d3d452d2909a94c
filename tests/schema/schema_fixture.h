#pragma once
// A small report schema that is valid against itself and that the page can
// read: three report kinds, four groups, one field of every input kind (plus
// a reason field and a rescaled decimal), two reference settings.
#include <functional>

#include "util/json.h"

namespace sormavine::test {

Json small_schema();

// The fixture with one change applied.
Json small_schema_with(const std::function<void(Json&)>& change);

}  // namespace sormavine::test
