/*
 * Runs queued tasks on detached threads, started when the idle workers are too few and ended after
 * a quiet period. spawn queues a task, then wakes a waiting worker or starts a thread in
 * worker_loop, which takes tasks from the front. One mutex guards the queue, the counters and the
 * stopping flag; it is released while a task runs or a thread starts.
 */
#include "util/runtime.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace sormavine {

struct WorkerPool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    struct Task {
        std::uint64_t id;
        std::function<void()> run;
    };
    std::deque<Task> queue;
    std::uint64_t next_id = 0;
    ThreadStarter start_thread;
    std::size_t idle = 0;
    std::size_t workers = 0;
    bool stopping = false;
    std::chrono::milliseconds idle_timeout;

    void worker_loop(const std::shared_ptr<Impl>& self) {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            // On a timeout this still returns the predicate's value, so a task queued at the last
            // moment is not left behind.
            bool woke = wake.wait_for(lock, idle_timeout, [&] { return stopping || !queue.empty(); });
            --idle;
            if (!woke || (stopping && queue.empty())) break;
            auto task = std::move(queue.front().run);
            queue.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A task reports its own failures; nothing may escape a worker.
            }
            lock.lock();
        }
        --workers;
        (void)self;
    }
};

bool WorkerPool::start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

WorkerPool::WorkerPool(std::chrono::milliseconds idle_timeout, ThreadStarter start_thread)
    : impl_(std::make_shared<Impl>()) {
    impl_->idle_timeout = idle_timeout;
    impl_->start_thread = std::move(start_thread);
}

// Does not wait for the workers: they finish the queue first, and their own shared_ptr keeps Impl
// alive meanwhile.
WorkerPool::~WorkerPool() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
}

bool WorkerPool::spawn(std::function<void()> task) {
    std::unique_lock lock(impl_->mutex);
    const std::uint64_t id = impl_->next_id++;
    impl_->queue.push_back(Impl::Task{id, std::move(task)});
    // A notified worker counts as idle until it has the lock again. With one idle worker and one
    // task already waiting, the new task makes two, so a thread is started.
    if (impl_->idle >= impl_->queue.size()) {
        impl_->wake.notify_one();
        return true;
    }
    ++impl_->workers;
    lock.unlock();
    auto impl = impl_;
    bool started = false;
    try {
        started = impl_->start_thread([impl] { impl->worker_loop(impl); });
    } catch (...) {
        started = false;
    }
    if (started) return true;

    // Take the task back unless a busy worker has picked it up meanwhile.
    std::function<void()> dropped;
    lock.lock();
    --impl_->workers;
    // Searched by id, since the queue may have changed while the lock was released.
    for (auto it = impl_->queue.begin(); it != impl_->queue.end(); ++it) {
        if (it->id == id) {
            dropped = std::move(it->run);
            impl_->queue.erase(it);
            lock.unlock();
            return false;  // `dropped` is destroyed here, outside the lock
        }
    }
    return true;
}

WorkerPool& WorkerPool::shared() {
    // Never destroyed: workers may still run while the process exits.
    static auto* pool = new WorkerPool();
    return *pool;
}

}  // namespace sormavine
