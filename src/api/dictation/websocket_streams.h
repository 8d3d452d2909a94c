#pragma once
// The dictation socket after the preflight. The WebSocket and the session run
// over a transport (transport.h); Beast and TLS stay in the few units that
// build them (websocket_session.cpp, session_loop.cpp, transport_*.cpp), out
// of this header and every other unit.
#include <memory>
#include <optional>

#include "api/dictation/dictation_connection.h"

namespace sormavine::dictation_detail {

Result<void> open_dictation_session(const DictationTarget& target, const DictationEventSink& events,
                                    const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                                    const DictationSettings& settings);

}  // namespace sormavine::dictation_detail
