#pragma once
// The dictation socket after the preflight: one unit builds the WebSocket and
// the session over a transport (transport.h), which keeps Beast and TLS out
// of every other unit.
#include <memory>
#include <optional>

#include "api/dictation/dictation_connection.h"

namespace sormavine::dictation_detail {

Result<void> open_dictation_session(const DictationTarget& target, const DictationEventSink& events,
                                    const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                                    const DictationSettings& settings);

}  // namespace sormavine::dictation_detail
