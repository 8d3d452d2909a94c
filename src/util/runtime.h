#pragma once
// Worker threads for command tasks and blocking work. The pool grows with
// demand (a dictation session keeps its worker for minutes) and idle workers
// retire after a while.
#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace sormavine {

class WorkerPool {
public:
    // Starts a detached thread running `body`; false when no thread could be
    // started. Tests pass one that fails.
    using ThreadStarter = std::function<bool(std::function<void()> body)>;
    static bool start_detached_thread(std::function<void()> body);

    explicit WorkerPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30),
                        ThreadStarter start_thread = &WorkerPool::start_detached_thread);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `task` on an idle worker, or on a new one when none is idle. When
    // no worker can be started the task is destroyed unrun (whatever it owns,
    // such as a call's reply, then answers for itself) and false is returned.
    bool spawn(std::function<void()> task);

    // The process-wide pool used by the dispatcher and run_blocking.
    static WorkerPool& shared();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Runs `work` on a blocking worker and waits for it. A worker that ends
// without a result (an exception escaped) yields `on_lost`.
template <typename T, typename E>
std::expected<T, E> run_blocking(std::function<std::expected<T, std::type_identity_t<E>>()> work, E on_lost) {
    auto promise = std::make_shared<std::promise<std::expected<T, E>>>();
    auto future = promise->get_future();
    WorkerPool::shared().spawn([promise, work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    try {
        return future.get();
    } catch (...) {
        return std::unexpected(std::move(on_lost));
    }
}

}  // namespace sormavine
