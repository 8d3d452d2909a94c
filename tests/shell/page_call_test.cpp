#include "shell/page_call.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace sormavine {
namespace {

using namespace std::string_literals;

std::string text_member(GVariant* arguments, const char* name) {
    GVariantPtr value(g_variant_lookup_value(arguments, name, G_VARIANT_TYPE_STRING));
    return value ? g_variant_get_string(value.get(), nullptr) : "(missing)";
}

TEST(PageCall, ArgumentsAreOwnedValidText) {
    struct Case {
        std::string given;
        std::string passed;
    };
    const Case cases[] = {
        {"{\"ok\":true,\"value\":{\"fullName\":\"Ana Lúcia\"}}",
         "{\"ok\":true,\"value\":{\"fullName\":\"Ana Lúcia\"}}"},
        {"", ""},
        // Bytes that are not UTF-8, and a NUL, become U+FFFD rather than end the text.
        {"a\xffz", "a\uFFFDz"},
        {"a\0z"s, "a\uFFFDz"},
    };
    for (const auto& c : cases) {
        GVariantPtr arguments = page_arguments({{"id", "call-1"}, {"reply", c.given}});
        ASSERT_TRUE(arguments);
        // A floating reference would be left for whoever takes it, and WebKit takes none.
        EXPECT_FALSE(g_variant_is_floating(arguments.get()));
        EXPECT_TRUE(g_variant_is_of_type(arguments.get(), G_VARIANT_TYPE("a{sv}")));
        EXPECT_EQ(g_variant_n_children(arguments.get()), 2u);
        EXPECT_EQ(text_member(arguments.get(), "id"), "call-1");
        EXPECT_EQ(text_member(arguments.get(), "reply"), c.passed) << c.given;
    }
}

// A real web view with a loaded page, on an offscreen window.
class PageCallView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("SORMAVINE_IN_TEST_SESSION")) GTEST_SKIP() << "needs the display of scripts/test-session.sh";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        window_ = gtk_offscreen_window_new();
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded_);
        webkit_web_view_load_html(view_, "<!doctype html><html><body></body></html>", "about:blank");
        ASSERT_TRUE(run_until([&] { return loaded_; })) << "the page did not load";
    }

    void TearDown() override {
        if (window_) gtk_widget_destroy(window_);
    }

    // Runs the main loop until `done` holds, within a bound far above any
    // ordinary wait.
    static bool run_until(const std::function<bool()>& done) {
        bool expired = false;
        guint timer = g_timeout_add_seconds(
            60,
            +[](gpointer data) {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &expired);
        while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
        if (!expired) g_source_remove(timer);
        return done();
    }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
};

struct Outcome {
    bool finished = false;
    std::string value;
};

void on_finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* outcome = static_cast<Outcome*>(data);
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
    if (error) {
        outcome->value = "error: "s + error->message;
        g_error_free(error);
    } else if (value) {
        GCharPtr text(jsc_value_to_string(value.get()));
        outcome->value = text ? text.get() : "";
    }
    outcome->finished = true;
}

// page_arguments(values) again, in storage that sets `released` when freed.
GVariantPtr observed_arguments(std::initializer_list<std::pair<const char*, std::string_view>> values, bool& released) {
    struct Storage {
        bool* released;
        void* data;
    };
    GVariantPtr built = page_arguments(values);
    const gsize size = g_variant_get_size(built.get());
    auto* storage = new Storage{&released, g_malloc(size)};
    g_variant_store(built.get(), storage->data);
    GBytes* bytes = g_bytes_new_with_free_func(
        storage->data, size,
        +[](gpointer data) {
            auto* storage = static_cast<Storage*>(data);
            *storage->released = true;
            g_free(storage->data);
            delete storage;
        },
        storage);
    GVariantPtr observed(g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("a{sv}"), bytes, TRUE)));
    g_bytes_unref(bytes);
    return observed;
}

// Every late reply and channel frame goes to the page this way, thousands a
// day: whatever is handed over must be released once the call is made, with
// a callback (channel frames) or without (late replies).
TEST_F(PageCallView, ArgumentsReachThePageAndAreReleased) {
    for (bool with_callback : {true, false}) {
        SCOPED_TRACE(with_callback ? "with a callback" : "without a callback");
        // Arguments whose storage reports when it is freed.
        bool released = false;
        GVariantPtr arguments = observed_arguments({{"reply", "{\"ok\":true,\"value\":\"Olá\"}"}}, released);
        ASSERT_FALSE(released);

        Outcome outcome;
        call_page_function(view_, "window.__replies = (window.__replies || 0) + 1; return reply;", std::move(arguments),
                           with_callback ? on_finished : nullptr, &outcome);
        EXPECT_TRUE(run_until([&] { return released && (!with_callback || outcome.finished); }))
            << "released " << released << ", finished " << outcome.finished;
        if (with_callback) {
            EXPECT_EQ(outcome.value, "{\"ok\":true,\"value\":\"Olá\"}");
        }
    }
    // The call without a callback ran too.
    Outcome count;
    call_page_function(view_, "return String(window.__replies);", page_arguments({}), on_finished, &count);
    ASSERT_TRUE(run_until([&] { return count.finished; }));
    EXPECT_EQ(count.value, "2");
}

}  // namespace
}  // namespace sormavine
