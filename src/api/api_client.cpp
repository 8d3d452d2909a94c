#include "api/api_client.h"

namespace sormavine {

Result<std::unique_ptr<ApiClient>> ApiClient::create(std::string_view base_url, std::shared_ptr<SecureStore> store) {
    return std::unique_ptr<ApiClient>(new ApiClient(std::string(base_url), std::move(store)));
}

}  // namespace sormavine
