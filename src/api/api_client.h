#pragma once
// The only way to the service's REST API.
#include <memory>
#include <string>
#include <string_view>

#include "api/secure_store.h"
#include "error/command_error.h"

namespace sormavine {

class ApiClient {
public:
    static Result<std::unique_ptr<ApiClient>> create(std::string_view base_url, std::shared_ptr<SecureStore> store);

    const std::string& base_url() const { return base_url_; }
    SecureStore& store() { return *store_; }

private:
    ApiClient(std::string base_url, std::shared_ptr<SecureStore> store)
        : base_url_(std::move(base_url)), store_(std::move(store)) {}

    std::string base_url_;
    std::shared_ptr<SecureStore> store_;
};

}  // namespace sormavine
