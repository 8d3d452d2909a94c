/*
 * Returns whether a new JSON object is empty, using only util.
 */
#include "util/json.h"

namespace sormavine {

bool module_edge_declared() { return Json::object().empty(); }

}  // namespace sormavine
