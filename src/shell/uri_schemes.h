#pragma once
// Custom URI schemes served from the program's memory: the page's own
// origin and any scheme a module registers (report PDFs).
#include <memory>
#include <string>
#include <vector>

#include "shell/scheme.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace sormavine {

struct SchemeEntry {
    std::string scheme;
    SchemeHandler handler;
};

// Registers each scheme as secure and CORS-enabled; the entries must outlive
// the context.
void register_uri_schemes(WebKitWebContext* context, const std::vector<std::unique_ptr<SchemeEntry>>& schemes);

}  // namespace sormavine
