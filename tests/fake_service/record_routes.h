#pragma once
// The physician's records in the demo script of the service: profile, drawn
// signature, reference preferences, ledger, account deletion, clinics,
// equipment and patients. Kept in memory while the fake runs; every route
// answers 401 to a request that is not signed in, and checks what a real
// service would check before it stores anything.
#include <functional>
#include <memory>
#include <vector>

#include "fake_service/fake_service.h"

namespace sormavine::test {

class DemoRecords;

// A fresh set of records: one active clinic, one device, two patients.
std::shared_ptr<DemoRecords> make_demo_records();

// Appends clinics and patients, as the service would list them, to a set,
// and gives the physician a drawn signature.
void add_demo_records(DemoRecords& records, std::vector<Json> clinics, std::vector<Json> patients, Json drawing);

// The physician as the session replies describe it (`UserView`).
Json demo_user(const DemoRecords& records);

struct RecordRouteHooks {
    // Whether the request carries a live access token.
    std::function<bool(const RecordedRequest&)> signed_in;
    // The account is gone: every session of it ends.
    std::function<void()> account_deleted;
};

void install_record_routes(FakeService& service, std::shared_ptr<DemoRecords> records, RecordRouteHooks hooks);

}  // namespace sormavine::test
