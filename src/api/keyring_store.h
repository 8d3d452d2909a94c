#pragma once
// The refresh token in the freedesktop Secret Service, found by the
// attributes service = "com.sormavine.desktop", username = "refresh-token".
#include "api/secure_store.h"

namespace sormavine {

// Holds nothing of its own: every operation looks the one entry up again
// through the process-wide connection, which is made on first use and never
// retried (a Secret Service that was missing then stays missing until the
// program restarts).
class KeyringStore final : public SecureStore {
public:
    Result<std::optional<std::string>> load_refresh_token() override;
    Result<void> save_refresh_token(const std::string& token) override;
    Result<void> delete_refresh_token() override;
    bool is_available() override;
};

}  // namespace sormavine
