#include "shell/app_scheme.h"

namespace sormavine {

SchemeResponse serve_app_request(std::string_view path, std::span<const EmbeddedAsset> assets,
                                 std::string_view content_security_policy) {
    SchemeResponse response;
    auto served = serve_asset(path.empty() ? std::string_view("/") : path, assets);
    if (!served) {
        response.status = 404;
        response.content_type = "text/plain; charset=utf-8";
        response.body = "not found";
    } else {
        response.status = 200;
        response.content_type = served->content_type;
        response.body = std::move(served->body);
    }
    response.headers.emplace_back("Content-Type", response.content_type);
    // Every document of the origin runs under the policy, workers included
    // (a worker takes the policy of its own script's response).
    response.headers.emplace_back("Content-Security-Policy", std::string(content_security_policy));
    return response;
}

}  // namespace sormavine
