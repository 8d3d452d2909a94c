#include "shell/app_scheme.h"

namespace sormavine {

SchemeResponse serve_app_request(std::string_view path, std::span<const EmbeddedAsset> assets,
                                 std::string_view content_security_policy) {
    SchemeResponse response;
    auto served = serve_asset(path.empty() ? std::string_view("/") : path, assets);
    if (!served) {
        response.status = 404;
        response.content_type = "text/plain; charset=utf-8";
        response.headers = {{"Content-Type", response.content_type}};
        response.body = "not found";
        return response;
    }
    response.status = 200;
    response.content_type = served->content_type;
    response.headers.emplace_back("Content-Type", served->content_type);
    if (served->is_page) response.headers.emplace_back("Content-Security-Policy", std::string(content_security_policy));
    response.body = std::move(served->body);
    return response;
}

}  // namespace sormavine
