#pragma once
// The application's own origin: the embedded page and its files.
#include <span>
#include <string_view>

#include "shell/embedded_assets.h"
#include "shell/scheme.h"

namespace sormavine {

SchemeResponse serve_app_request(std::string_view path, std::span<const EmbeddedAsset> assets,
                                 std::string_view content_security_policy);

}  // namespace sormavine
