#include "util/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sormavine {

struct WorkerPool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0;
    std::size_t workers = 0;
    bool stopping = false;
    std::chrono::milliseconds idle_timeout;

    void worker_loop(const std::shared_ptr<Impl>& self) {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            bool woke = wake.wait_for(lock, idle_timeout, [&] { return stopping || !queue.empty(); });
            --idle;
            if (!woke || (stopping && queue.empty())) break;
            auto task = std::move(queue.front());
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

WorkerPool::WorkerPool(std::chrono::milliseconds idle_timeout) : impl_(std::make_shared<Impl>()) {
    impl_->idle_timeout = idle_timeout;
}

WorkerPool::~WorkerPool() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
    std::unique_lock lock(impl_->mutex);
    impl_->queue.push_back(std::move(task));
    if (impl_->idle >= impl_->queue.size()) {
        impl_->wake.notify_one();
        return;
    }
    ++impl_->workers;
    lock.unlock();
    auto impl = impl_;
    std::thread([impl] { impl->worker_loop(impl); }).detach();
}

WorkerPool& WorkerPool::shared() {
    // Never destroyed: workers may still run while the process exits.
    static auto* pool = new WorkerPool();
    return *pool;
}

}  // namespace sormavine
