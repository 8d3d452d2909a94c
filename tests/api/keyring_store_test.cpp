// Against the Secret Service of the private test session (gnome-keyring,
// unlocked). Outside that session these cases are skipped: they would touch
// the developer's own keyring entry.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/keyring_store.h"
#include "error/messages.h"

namespace sormavine {
namespace {

// Every case works on the same single keyring entry, so it is deleted before and after each one.
// Running these cases in parallel processes within one session would make them disturb each other.
class KeyringStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs. That is why
        // TearDown checks the variable again before it deletes anything.
        if (!std::getenv("SORMAVINE_IN_TEST_SESSION")) GTEST_SKIP() << "needs scripts/test-session.sh";
        ASSERT_TRUE(store.is_available());
        // Clears what an interrupted run may have left behind. Deleting succeeds when there is
        // nothing to delete, so this also holds on a fresh keyring.
        ASSERT_TRUE(store.delete_refresh_token().has_value());
    }
    void TearDown() override {
        if (std::getenv("SORMAVINE_IN_TEST_SESSION")) (void)store.delete_refresh_token();
    }

    // Items holding the entry, looked up by the two attributes only, as any
    // other client of the Secret Service would.
    static GList* items_of_entry() {
        // The table is created without free functions because its keys and values are string
        // literals; the unref below releases only the table.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("com.sormavine.desktop"));
        g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>("refresh-token"));
        // The null schema restricts the match to the attributes. SECRET_SEARCH_ALL is needed to
        // see duplicates, as the search otherwise stops at one match, and LOAD_SECRETS lets
        // callers read the secret from the item. The caller owns the list and its items and frees
        // both with g_list_free_full(); with no match the list is null, which GLib treats as
        // empty.
        GList* items = secret_service_search_sync(nullptr, nullptr, attributes,
                                                  static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                                                 SECRET_SEARCH_UNLOCK |
                                                                                 SECRET_SEARCH_LOAD_SECRETS),
                                                  nullptr, nullptr);
        g_hash_table_unref(attributes);
        return items;
    }

    KeyringStore store;
};

TEST_F(KeyringStoreTest, NothingStoredLoadsAsNoneAndDeletesCleanly) {
    auto loaded = store.load_refresh_token();
    // There are two levels to check: the outer result says whether reading worked, the inner
    // optional whether a token was stored.
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->has_value());
    EXPECT_TRUE(store.delete_refresh_token().has_value());
    EXPECT_TRUE(store.delete_refresh_token().has_value());
}

TEST_F(KeyringStoreTest, SavingTwiceKeepsOneEntryWithTheSecondToken) {
    ASSERT_TRUE(store.save_refresh_token("first.token").has_value());
    // Spaces at both ends, a non-ASCII letter and a zero-width space would each reveal trimming or
    // clean-up of the token on its way through the store.
    const std::string second = "  second.token-ç\xE2\x80\x8B ";
    ASSERT_TRUE(store.save_refresh_token(second).has_value());

    auto loaded = store.load_refresh_token();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(**loaded, second);

    GList* items = items_of_entry();
    // Reading through the store could not reveal a leftover first entry, so the items are counted
    // directly in the Secret Service.
    ASSERT_EQ(g_list_length(items), 1u);
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data));
    ASSERT_NE(value, nullptr);
    // The text belongs to the secret value, so it is compared before the value is released.
    EXPECT_STREQ(secret_value_get_text(value), second.c_str());
    secret_value_unref(value);
    g_list_free_full(items, g_object_unref);

    ASSERT_TRUE(store.delete_refresh_token().has_value());
    loaded = store.load_refresh_token();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->has_value());
    items = items_of_entry();
    EXPECT_EQ(g_list_length(items), 0u);
    g_list_free_full(items, g_object_unref);
}

TEST_F(KeyringStoreTest, OperationsFromSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own store object, but all of them write the same entry. The index t
        // is copied because the loop changes it while threads run; the failure counter is shared
        // by reference and therefore atomic.
        threads.emplace_back([&, t] {
            KeyringStore own;
            for (int i = 0; i < 5; ++i) {
                if (!own.save_refresh_token("token-" + std::to_string(t) + "-" + std::to_string(i))) ++failures;
                auto loaded = own.load_refresh_token();
                // Another thread may have saved between this thread's save and load, so only the
                // start of the token can be checked. rfind() with position 0 tests for the prefix
                // without searching further.
                if (!loaded || !loaded->has_value() || (*loaded)->rfind("token-", 0) != 0) ++failures;
            }
        });
    }
    // Joining first makes the count final and keeps the captured locals alive while threads use
    // them. The 4 × 5 = 20 saves must leave a single item.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    GList* items = items_of_entry();
    EXPECT_EQ(g_list_length(items), 1u);
    g_list_free_full(items, g_object_unref);
}

TEST_F(KeyringStoreTest, AnEntryThatIsNotTextCannotBeRead) {
    // Written by another client under the same attributes, with bytes that are
    // not UTF-8.
    const SecretSchema schema = {"org.example.Other",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. The array has no terminating zero, so
    // its size of 3 is passed along explicitly.
    const char bytes[] = {'\xff', '\xfe', 'x'};
    SecretValue* value = secret_value_new(bytes, sizeof bytes, "application/octet-stream");
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("com.sormavine.desktop"));
    g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>("refresh-token"));
    // Uses the same two attributes as the store's own entry, so the load below finds this item
    // although its schema has another name.
    ASSERT_TRUE(secret_service_store_sync(nullptr, &schema, attributes, SECRET_COLLECTION_DEFAULT, "other", value,
                                          nullptr, nullptr));
    g_hash_table_unref(attributes);
    secret_value_unref(value);

    auto loaded = store.load_refresh_token();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), CommandError::make("secure_store_unavailable",
                                                 "Não foi possível ler a sessão no cofre seguro do sistema."));
    // An unreadable entry does not make the store unavailable, and it can still be deleted, which
    // clears the way for a new token.
    EXPECT_TRUE(store.is_available());
    EXPECT_TRUE(store.delete_refresh_token().has_value());
}

}  // namespace
}  // namespace sormavine
