#pragma once
// The dictation WebSocket: the preflight through the API client, the upgrade
// within one time limit, the builder frame, then the session loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "dictation/control.h"
#include "dictation/dictation_settings.h"
#include "util/json.h"

namespace sormavine {

// The page's side of a session.
struct DictationEventSink {
    // Writes one event to the page's channel; false when it could not.
    std::function<bool(const Json&)> send;
    // Optional: true when the page can take more events now; otherwise the
    // wake-up is kept and called once (from any thread; it only posts) when
    // it can. Called with null to drop a kept wake-up for good.
    std::function<bool(std::function<void()>)> wait_room;
};

// Where the upgrade goes and what it carries.
struct DictationTarget {
    bool tls = false;
    std::string host;  // without brackets for an IPv6 address
    std::uint16_t port = 0;
    std::string host_header;  // host[:port] as the Host field
    std::string target;       // path of the request
    std::string authorization;
};

// Steps after the preflight: the token, the endpoint and the header. The
// token travels only over TLS or to a loopback host; a scheme or token that
// would break that, or the header, is `unauthorized`.
Result<DictationTarget> dictation_target(const ApiClient& api);

// Runs a whole session; returns when it has ended.
Result<void> connect_dictation(ApiClient& api, const DictationEventSink& events, const std::optional<Json>& builder,
                               const std::shared_ptr<ControlWatch>& control, const DictationSettings& settings);

// The part after the preflight, for a target given directly (tests of the
// TLS checks use a wss target of their own).
Result<void> open_dictation(const DictationTarget& target, const DictationEventSink& events,
                            const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                            const DictationSettings& settings);

}  // namespace sormavine
