#pragma once
// Small pieces the demo script's route families share.
#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include "fake_service/fake_service.h"

namespace sormavine::test {

using SignedIn = std::function<bool(const RecordedRequest&)>;

// The handler, behind the service's refusal of a request without a live access token.
template <class Handler>
FakeHandler signed_in_only(SignedIn signed_in, Handler handler) {
    return [signed_in = std::move(signed_in), handler = std::move(handler)](const RecordedRequest& request) {
        if (!signed_in(request)) return FakeReply::error(401, "unauthorized", "Sessão expirada.");
        return handler(request);
    };
}

// The current time as the service writes it, in UTC.
inline std::string now_iso() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace sormavine::test
