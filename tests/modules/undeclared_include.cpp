#include "util/json.h"
// util stands below api: this include must not resolve.
#include "api/api_client.h"

namespace sormavine {

bool module_edge_undeclared() { return Json::object().empty(); }

}  // namespace sormavine
