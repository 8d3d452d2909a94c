#pragma once
// What a newcomer clicks through in the local demo (scripts/demo.sh), on top
// of the demo script of the service: a second clinic, more patients, several
// issued reports whose PDFs open, and training samples in every state (the
// waiting ones move on a step each time the training is read).
#include <functional>

#include "fake_service/fake_service.h"

namespace sormavine::test {

class DemoRecords;

void install_demo_showcase(FakeService& service, DemoRecords& records,
                           std::function<bool(const RecordedRequest&)> signed_in);

}  // namespace sormavine::test
