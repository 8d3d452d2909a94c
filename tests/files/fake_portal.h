#pragma once
// A stand-in for the desktop portal's FileChooser on a private bus: records
// each OpenFile/SaveFile call and answers it through the Request object's
// Response signal, as the real portal does.
#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sormavine::test {

struct PortalCall {
    std::string method;
    std::string parent_window;
    std::string title;
    std::string options;  // the a{sv} as GVariant text, without handle_token
};

struct PortalAnswer {
    std::uint32_t response = 0;  // 0 chosen, 1 cancelled, 2 other
    std::vector<std::string> uris;
};

class FakePortal {
public:
    // Connects to `bus_address`, owns the portal's name and serves until
    // destroyed.
    FakePortal(const std::string& bus_address, PortalAnswer answer);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool ready() const { return ready_; }
    std::vector<PortalCall> calls();

private:
    void serve(std::string bus_address);
    static void on_method(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                          const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                          gpointer self);

    PortalAnswer answer_;
    std::mutex mutex_;
    std::vector<PortalCall> calls_;
    bool ready_ = false;
    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

// A session bus of this test process alone, so that tests running side by
// side never compete for the portal's name. Started on first use, before
// anything connects to a session bus; it points DBUS_SESSION_BUS_ADDRESS at
// itself and is stopped by its watcher when the process ends.
const std::string& private_session_bus_address();

}  // namespace sormavine::test
