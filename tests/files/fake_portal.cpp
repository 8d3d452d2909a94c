/*
 * Plays the portal's file chooser over a D-Bus connection of its own, on a thread with its own
 * main context. The constructor returns only after serve has connected, registered the object and
 * asked for the name, so ready is settled by then. Calls reach on_method on that thread, which
 * records them under mutex_, returns a Request path and emits the scripted Response; calls copies
 * the record under the same lock. The destructor stops the loop and joins the thread before it
 * frees what the thread uses.
 */
#include "fake_portal.h"

#include <future>

namespace sormavine::test {

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// Needs no check of the property's name, because version is the one property in the introspection
// data.
GVariant* get_version(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
    return g_variant_new_uint32(3);
}

// Builds the path that the client can work out beforehand, so it can subscribe before it calls.
// Sender ":1.42" with token "t1" gives ".../request/1_42/t1"; a dot is not allowed in an object
// path.
std::string request_path(const char* sender, const std::string& token) {
    std::string name = sender + 1;  // without the leading ':'
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
}

}  // namespace

FakePortal::FakePortal(const std::string& bus_address, PortalAnswer answer) : answer_(std::move(answer)) {
    std::promise<void> started;
    auto started_future = started.get_future();
    thread_ = std::thread([this, bus_address, &started] {
        context_ = g_main_context_new();
        // Must come before serve: GDBus delivers calls to the context that is the thread's default
        // when the object is registered.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        serve(bus_address);
        // Also reached when serve gives up early, so the constructor does not hang; ready_ then
        // stays false.
        started.set_value();
        g_main_loop_run(loop_);
        if (connection_) {
            // Closing the connection makes the bus release the name, so that a later FakePortal
            // can own it.
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_pop_thread_default(context_);
    });
    started_future.wait();
}

void FakePortal::serve(std::string bus_address) {
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_ = g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, nullptr, nullptr);
    if (!connection_) return;
    GDBusConnection* connection = connection_;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method, get_version, nullptr, {}};
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the object.
    g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // A failed or timed-out request gives no reply and leaves ready_ false.
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        ready_ = result == 1;  // primary owner
        g_variant_unref(reply);
    }
}

void FakePortal::on_method(GDBusConnection* connection, const char* sender, const char*, const char*,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const char* parent = nullptr;
    const char* title = nullptr;
    GVariant* options = nullptr;
    // The "&s" strings are borrowed from parameters, while "@a{sv}" hands over a reference to
    // options, which is released below.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);

    std::string token;
    GVariantBuilder rest;
    g_variant_builder_init(&rest, G_VARIANT_TYPE("a{sv}"));
    GVariantIter iter;
    g_variant_iter_init(&iter, options);
    const char* key = nullptr;
    GVariant* value = nullptr;
    // Each round hands over a new reference to value, so it is released at the end of the round;
    // key is only borrowed.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        if (std::string(key) == "handle_token") {
            token = g_variant_get_string(value, nullptr);
        } else {
            g_variant_builder_add(&rest, "{sv}", key, value);
        }
        g_variant_unref(value);
    }
    GVariant* recorded = g_variant_ref_sink(g_variant_builder_end(&rest));
    // FALSE leaves out type annotations at the outer level only; values inside a variant keep
    // theirs, as in "(uint32 0, ...)".
    char* options_text = g_variant_print(recorded, FALSE);
    {
        // Recorded before any reply goes out, so a client that has its answer will find its call
        // in calls().
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back({method, parent, title, options_text});
    }
    g_free(options_text);
    g_variant_unref(recorded);
    g_variant_unref(options);

    std::string path = request_path(sender, token);
    // The path goes out before the signal on the same connection, so the client receives them in
    // that order.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    // With no URIs, as in a cancel, the results carry no "uris" entry at all.
    if (!self->answer_.uris.empty()) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const auto& uri : self->answer_.uris) g_variant_builder_add(&uris, "s", uri.c_str());
        g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
    }
    g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", self->answer_.response, g_variant_builder_end(&results)),
                                  nullptr);
}

std::vector<PortalCall> FakePortal::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

FakePortal::~FakePortal() {
    // The serving thread owns context_ from the push on, so the lambda is queued for it and not
    // run here; a quit sent before the loop starts running is therefore not lost.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses the loop and the context until it ends, so both are released only after the
    // join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

const std::string& private_session_bus_address() {
    static const std::string address = [] {
        GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus);
        return std::string(g_test_dbus_get_bus_address(bus));
    }();
    return address;
}

}  // namespace sormavine::test
