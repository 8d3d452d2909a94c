#pragma once
// Training samples in the demo script of the service: samples uploaded per
// report kind, kept in memory with their files, and analysed step by step —
// every read of a kind's training moves each waiting sample one step on
// ("queued" → "processing" → "incorporated"), so a screen that polls sees
// the status change.
#include <functional>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"

namespace sormavine::test {

// A sample the store starts with (the newcomer's demo shows every state).
struct TrainingSeed {
    std::string report_kind;
    std::string status;
    std::string mime_type;
    std::string bytes;
};

void install_training_routes(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in,
                             const std::vector<TrainingSeed>& seeds = {});

}  // namespace sormavine::test
