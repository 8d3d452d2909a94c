#include "shell/main_outbox.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace sormavine {

namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
bool g_scheduled = false;

gboolean drain_on_main(gpointer) {
    MainOutbox::drain();
    return G_SOURCE_REMOVE;
}

}  // namespace

void MainOutbox::post(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard lock(g_mutex);
        g_queue.push_back(std::move(work));
        if (!g_scheduled) {
            g_scheduled = true;
            schedule = true;
        }
    }
    if (schedule) g_main_context_invoke(nullptr, drain_on_main, nullptr);
}

void MainOutbox::drain() {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(g_mutex);
            if (g_queue.empty()) {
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

}  // namespace sormavine
