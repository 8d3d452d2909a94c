/*
 * Turns a stored refresh token back into a session, or ends that session. bootstrap_session goes
 * from the store's availability to the presence of a token to a refresh, and may stop at each
 * stage with a reply or an error. It and end_session both hold the ApiClient's refresh lock while
 * they talk to the service and clear the session, so those parts cannot interleave.
 */
#include "api/session_restore.h"

#include <mutex>

#include "error/messages.h"
#include "util/runtime.h"

namespace sormavine {

namespace {

const char* status_name(BootstrapStatus status) {
    switch (status) {
        case BootstrapStatus::Authenticated: return "authenticated";
        case BootstrapStatus::LoggedOut: return "loggedOut";
        case BootstrapStatus::SecureStoreUnavailable: return "secureStoreUnavailable";
    }
    return "loggedOut";
}

Result<bool> store_is_available(ApiClient& api) {
    SecureStore* store = &api.store();
    return run_blocking<bool>([store]() -> Result<bool> { return store->is_available(); },
                              CommandError::of(store_errors::kNoAnswer));
}

}  // namespace

OrderedJson BootstrapResult::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["status"] = status_name(status);
    if (session) out["session"] = session->to_json();
    if (message) out["message"] = *message;
    return out;
}

Result<BootstrapResult> bootstrap_session(ApiClient& api) {
    auto available = store_is_available(api);
    if (!available) return std::unexpected(std::move(available.error()));
    if (!*available) return BootstrapResult{BootstrapStatus::SecureStoreUnavailable, std::nullopt, kSecretServiceMissingMessage};

    auto stored = api.load_refresh_token();
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!stored->has_value()) return BootstrapResult{BootstrapStatus::LoggedOut, std::nullopt, std::nullopt};
    // Read only to learn that a session exists: the refresh reads it again.
    stored->reset();

    // Held until return, so the clearing after a refusal belongs to the same critical section as
    // the refresh that was refused.
    std::lock_guard refresh(api.refresh_lock());
    auto wire = api.refresh_session();
    if (wire) return BootstrapResult{BootstrapStatus::Authenticated, SessionView::of(*wire), std::nullopt};
    // Only a refusal as unauthorized leads on to the clearing. Every other failure is returned as
    // it came, without clear_session being called.
    if (wire.error().code != errors::kUnauthorized.code) return std::unexpected(std::move(wire.error()));
    if (auto cleared = api.clear_session(); !cleared) return std::unexpected(std::move(cleared.error()));
    return BootstrapResult{BootstrapStatus::LoggedOut, std::nullopt, std::nullopt};
}

Result<void> end_session(ApiClient& api) {
    std::lock_guard refresh(api.refresh_lock());
    auto stored = api.load_refresh_token();
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Starts out as success, so signing out with no stored token still clears and reports success.
    Result<void> revoked;
    if (stored->has_value()) revoked = api.revoke_session(**stored);
    if (auto cleared = api.clear_session(); !cleared) return std::unexpected(std::move(cleared.error()));
    return revoked;
}

}  // namespace sormavine
