#pragma once
// The demo script's issued report reopened for rectification as a structured
// obstetric exam of the first trimester, its values kept as the form left
// them. This exact route answers before the report store's "reports/" family,
// so the demo report opens as a form; reports issued while the fake runs are
// reopened by the store as they were sent.
#include <functional>

#include "fake_service/fake_service.h"

namespace sormavine::test {

void install_revision_routes(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in);

}  // namespace sormavine::test
