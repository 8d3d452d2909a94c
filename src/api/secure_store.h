#pragma once
// The desktop secret store that keeps the refresh token.
#include <memory>
#include <optional>
#include <string>

#include "error/command_error.h"

namespace sormavine {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual Result<std::optional<std::string>> load_refresh_token() = 0;
    virtual Result<void> save_refresh_token(const std::string& token) = 0;
    virtual Result<void> delete_refresh_token() = 0;
    virtual bool is_available() = 0;
};

// The Secret Service store used by the program.
std::shared_ptr<SecureStore> make_keyring_store();

}  // namespace sormavine
