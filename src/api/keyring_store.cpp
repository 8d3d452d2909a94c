#include "api/keyring_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

#include "error/messages.h"
#include "util/gobject_ptr.h"
#include "util/identity.h"

namespace sormavine {

namespace {

constexpr const char* kUserName = "refresh-token";
constexpr const char* kItemLabel = "Sormavine desktop";
constexpr const char* kTextContentType = "text/plain";

using SecretValuePtr = CPtr<SecretValue, secret_value_unref>;
void free_item_list(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemList = CPtr<GList, free_item_list>;

// Found by its attributes alone, whatever schema name a stored item carries.
const SecretSchema& entry_schema() {
    static const SecretSchema schema = {
        "com.sormavine.desktop.RefreshToken",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return schema;
}

// The outcome of the once-per-process connection: the service, or none when
// it failed.
SecretService* connection() {
    static std::once_flag once;
    static SecretService* service = nullptr;
    std::call_once(once, [] {
        GError* raw = nullptr;
        service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
        GErrorPtr error(raw);
        if (error && service) {
            g_object_unref(service);
            service = nullptr;
        }
    });
    return service;
}

using Attributes = GHashTablePtr;

// The entry's lookup attributes.
Attributes open_entry() {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kAppIdentifier));
    g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>(kUserName));
    return Attributes(attributes);
}

}  // namespace

bool KeyringStore::is_available() { return connection() != nullptr; }

Result<std::optional<std::string>> KeyringStore::load_refresh_token() {
    SecretService* service = connection();
    if (!service) return fail(store_errors::kUnavailable);
    auto attributes = open_entry();
    GError* raw = nullptr;
    // A search, not a plain lookup: a lookup answers "nothing" for an item
    // whose collection stayed locked (the unlock prompt was dismissed), and
    // that must not read as "signed out".
    ItemList items(secret_service_search_sync(
        service, &entry_schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw));
    GErrorPtr error(raw);
    if (error) return fail(store_errors::kReadFailed);
    if (!items) return std::optional<std::string>();
    auto* item = SECRET_ITEM(items->data);
    if (secret_item_get_locked(item)) return fail(store_errors::kReadFailed);
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) return fail(store_errors::kReadFailed);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string token(bytes ? bytes : "", bytes ? length : 0);
    // The token was stored as UTF-8 text; anything else is not ours to hand on.
    if (!g_utf8_validate(token.data(), static_cast<gssize>(token.size()), nullptr)) {
        return fail(store_errors::kReadFailed);
    }
    return std::optional<std::string>(std::move(token));
}

Result<void> KeyringStore::save_refresh_token(const std::string& token) {
    SecretService* service = connection();
    if (!service) return fail(store_errors::kUnavailable);
    auto attributes = open_entry();
    SecretValuePtr value(secret_value_new(token.data(), static_cast<gssize>(token.size()), kTextContentType));
    GError* raw = nullptr;
    gboolean stored = secret_service_store_sync(service, &entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                kItemLabel, value.get(), nullptr, &raw);
    GErrorPtr error(raw);
    if (error || !stored) return fail(store_errors::kWriteFailed);
    return {};
}

Result<void> KeyringStore::delete_refresh_token() {
    SecretService* service = connection();
    if (!service) return fail(store_errors::kUnavailable);
    auto attributes = open_entry();
    GError* raw = nullptr;
    // FALSE without an error means that nothing was stored.
    secret_service_clear_sync(service, &entry_schema(), attributes.get(), nullptr, &raw);
    GErrorPtr error(raw);
    if (error) return fail(store_errors::kDeleteFailed);
    return {};
}

std::shared_ptr<SecureStore> make_keyring_store() { return std::make_shared<KeyringStore>(); }

}  // namespace sormavine
