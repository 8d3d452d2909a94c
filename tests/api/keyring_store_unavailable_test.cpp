// A process that starts without a session bus: the store is unavailable for
// the rest of its life, even once the bus is back. Runs as its own
// executable because the connection is made once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/keyring_store.h"
#include "error/messages.h"

namespace sormavine {
namespace {

TEST(KeyringStoreWithoutSessionBus, StaysUnavailableForTheWholeProcess) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved_bus = bus ? bus : "";
    // No bus address, no display to autolaunch one on, no bus socket in the
    // runtime folder.
    auto empty_runtime = std::filesystem::temp_directory_path() / ("sormavine-nobus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty_runtime);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", empty_runtime.c_str(), 1);

    KeyringStore store;
    const auto unavailable = CommandError::make(
        "secure_store_unavailable", "O cofre seguro do sistema não está disponível. Configure-o antes de entrar.");
    auto check_unavailable = [&] {
        EXPECT_FALSE(store.is_available());
        auto loaded = store.load_refresh_token();
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), unavailable);
        auto saved = store.save_refresh_token("never.stored");
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), unavailable);
        auto deleted = store.delete_refresh_token();
        ASSERT_FALSE(deleted.has_value());
        EXPECT_EQ(deleted.error(), unavailable);
    };
    check_unavailable();

    // The bus of the test session comes back; the outcome of the first use holds.
    if (!saved_bus.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
    check_unavailable();
    std::filesystem::remove_all(empty_runtime);
}

}  // namespace
}  // namespace sormavine
