/*
 * Checks that closures posted to MainOutbox from worker threads wait for GLib's default main
 * context and run on the thread that turns it, in posting order. The outbox is reached through
 * static calls, so the tests share it. The test that closes it stands last, since nothing here
 * opens it again.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/main_outbox.h"

namespace sormavine {
namespace {

// Runs the default context's loop until `quit_when` holds (or a second passes).
void run_loop_until(const std::function<bool()>& quit_when) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Ctx {
        GMainLoop* loop;
        const std::function<bool()>* quit_when;
        int ticks = 0;
    } ctx{loop, &quit_when};
    g_timeout_add(5, [](gpointer data) -> gboolean {
        auto* c = static_cast<Ctx*>(data);
        // The condition is tried first, about every 5 ms, and the 201st failed try gives up. Both
        // ways out look the same to the caller, which must check its result itself.
        if ((*c->quit_when)() || ++c->ticks > 200) {
            g_main_loop_quit(c->loop);
            // The source must go along with the loop: ctx lives on this function's stack, and a
            // later tick would read it after the return.
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, &ctx);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

void settle_context() {
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainOutbox, PostsFromWorkersRunOnTheLoopThreadInOrder) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    // Posted before the loop runs: the closures still wait for it.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // i is copied because the closure runs after the worker's loop variable is gone.
            MainOutbox::post([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    });
    // Joining first means all three posts have been made, so an empty order shows that they are
    // waiting.
    worker.join();
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty());
    }
    run_loop_until([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    });
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainOutbox, APostAfterTheLoopEndedNeverRunsOnThePostingThread) {
    run_loop_until([] { return true; });
    std::atomic<bool> ran_on_worker{false};
    std::thread worker([&] {
        auto self = std::this_thread::get_id();
        MainOutbox::post([&, self] {
            if (std::this_thread::get_id() == self) ran_on_worker = true;
        });
    });
    worker.join();
    EXPECT_FALSE(ran_on_worker);
}

TEST(MainOutbox, ClosedOutboxDropsQueuedAndLaterPosts) {
    std::atomic<int> runs{0};
    std::thread([&] { MainOutbox::post([&] { ++runs; }); }).join();
    MainOutbox::close();
    std::thread([&] { MainOutbox::post([&] { ++runs; }); }).join();
    settle_context();
    // Draining by hand as well shows that neither the loop nor a direct call runs a dropped
    // closure.
    MainOutbox::drain();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace sormavine
