#pragma once
// Exam readings and report templates in the demo script of the service:
// "process-worksheet" reads the uploaded exam files (always the same demo
// values), the report builder turns read values into measurement lines, and
// report templates are kept in memory while the fake runs.
#include <functional>

#include "fake_service/fake_service.h"

namespace sormavine::test {

// Whether the request carries a live access token.
using SignedIn = std::function<bool(const RecordedRequest&)>;

void install_worksheet_routes(FakeService& service, SignedIn signed_in);
void install_template_routes(FakeService& service, SignedIn signed_in);

}  // namespace sormavine::test
