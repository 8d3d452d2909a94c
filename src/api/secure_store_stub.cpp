/*
 * Supplies a secret store whose operations all fail and which reports itself unavailable; it
 * defines the same make_keyring_store as keyring_store.cpp, so a program can link only one of the
 * two.
 */
#include "api/secure_store.h"

#include "error/messages.h"

namespace sormavine {

namespace {

// Stands in until the Secret Service client lands.
class UnavailableStore final : public SecureStore {
public:
    Result<std::optional<std::string>> load_refresh_token() override { return unavailable(); }
    Result<void> save_refresh_token(const std::string&) override { return unavailable(); }
    Result<void> delete_refresh_token() override { return unavailable(); }
    bool is_available() override { return false; }

private:
    // The bare unexpected converts to each operation's own Result type.
    static std::unexpected<CommandError> unavailable() {
        return fail(errors::kNotImplemented, errors::kNotImplementedMessage);
    }
};

}  // namespace

std::shared_ptr<SecureStore> make_keyring_store() { return std::make_shared<UnavailableStore>(); }

}  // namespace sormavine
