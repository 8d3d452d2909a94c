// A stored entry whose collection is locked and stays locked (the unlock
// prompt cannot be answered here) is a read failure, never "nothing stored".
// Runs in a Secret Service session of its own (see CMakeLists.txt), since it
// leaves the collection locked.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "api/keyring_store.h"

namespace sormavine {
namespace {

TEST(KeyringStoreLocked, ALockedEntryIsAReadFailure) {
    if (!std::getenv("SORMAVINE_IN_TEST_SESSION")) GTEST_SKIP() << "needs scripts/test-session.sh";
    KeyringStore store;
    ASSERT_TRUE(store.save_refresh_token("stored.token").has_value());

    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    auto loaded = store.load_refresh_token();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), CommandError::make("secure_store_unavailable",
                                                 "Não foi possível ler a sessão no cofre seguro do sistema."));
}

}  // namespace
}  // namespace sormavine
