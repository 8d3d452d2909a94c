#include "shell/main_outbox.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace sormavine {

namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
bool g_scheduled = false;
bool g_closed = false;

gboolean drain_on_main(gpointer) {
    MainOutbox::drain();
    return G_SOURCE_REMOVE;
}

// An idle source on the default context runs only where that context's loop
// runs (the main thread); g_main_context_invoke would run the closure on the
// posting worker whenever no loop held the context.
void schedule_drain() {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain_on_main, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace

void MainOutbox::post(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard lock(g_mutex);
        if (g_closed) return;  // `work` is destroyed here, unrun
        g_queue.push_back(std::move(work));
        if (!g_scheduled) {
            g_scheduled = true;
            schedule = true;
        }
    }
    if (schedule) schedule_drain();
}

void MainOutbox::drain() {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(g_mutex);
            if (g_queue.empty() || g_closed) {
                g_scheduled = false;
                return;
            }
            batch.swap(g_queue);
        }
        for (auto& work : batch) {
            try {
                work();
            } catch (...) {
                // Nothing queued here may take the loop down.
            }
        }
    }
}

void MainOutbox::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(g_mutex);
        g_closed = true;
        dropped.swap(g_queue);
    }
}

}  // namespace sormavine
