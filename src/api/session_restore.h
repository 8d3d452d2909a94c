#pragma once
// Restoring the session kept in the secret store, and signing out.
#include <optional>
#include <string>

#include "api/api_client.h"
#include "api/session_records.h"

namespace sormavine {

// The message of the "secureStoreUnavailable" reply.
inline constexpr const char* kSecretServiceMissingMessage =
    "O cofre seguro do sistema não está disponível. No Linux, inicie uma sessão com Secret Service antes de entrar.";

enum class BootstrapStatus { Authenticated, LoggedOut, SecureStoreUnavailable };

// The reply of bootstrap_session: {status, session (authenticated only),
// message (store unavailable only)}; absent members left out.
struct BootstrapResult {
    BootstrapStatus status = BootstrapStatus::LoggedOut;
    std::optional<SessionView> session;
    std::optional<std::string> message;

    OrderedJson to_json() const;
};

// An unusable secret store is a reply, not an error. A stored token is
// exchanged under the refresh lock; one the service refuses as unauthorized
// is forgotten.
Result<BootstrapResult> bootstrap_session(ApiClient& api);

// Under the refresh lock: revokes the stored token (if any), then forgets the
// session here whatever the revocation did; a failed revocation is reported
// after the clearing. Stopping a running dictation is the caller's first step.
Result<void> end_session(ApiClient& api);

}  // namespace sormavine
