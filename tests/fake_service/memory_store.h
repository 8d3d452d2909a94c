/*
 * Holds one optional refresh token under a mutex, so the code under test and the test itself can
 * reach it from different threads. Load, save and delete first count the call, then throw or
 * return the configured error, and touch the token only when neither is set. The switches and
 * counters are plain public fields that the test reads and writes directly.
 */
#pragma once
// An in-memory SecureStore for tests, with failures that a test can switch on.
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "api/secure_store.h"

namespace sormavine::test {

class MemoryStore final : public SecureStore {
public:
    explicit MemoryStore(std::optional<std::string> token = std::nullopt) : token_(std::move(token)) {}

    Result<std::optional<std::string>> load_refresh_token() override {
        std::lock_guard lock(mutex_);
        ++loads;
        // The throw is tested before load_error, so with both set the exception wins. The counter
        // has already gone up, so failed attempts count too.
        if (throw_on_use) throw std::runtime_error("store worker lost");
        if (load_error) return std::unexpected(*load_error);
        return token_;
    }
    Result<void> save_refresh_token(const std::string& token) override {
        std::lock_guard lock(mutex_);
        ++saves;
        if (throw_on_use) throw std::runtime_error("store worker lost");
        if (save_error) return std::unexpected(*save_error);
        token_ = token;
        return {};
    }
    Result<void> delete_refresh_token() override {
        std::lock_guard lock(mutex_);
        ++deletes;
        if (throw_on_use) throw std::runtime_error("store worker lost");
        if (delete_error) return std::unexpected(*delete_error);
        token_.reset();
        return {};
    }
    bool is_available() override { return available; }

    // Neither raises loads nor meets the failure switches, so a test can check what is stored
    // after a failed save.
    std::optional<std::string> token() const {
        std::lock_guard lock(mutex_);
        return token_;
    }
    void set_token(std::optional<std::string> token) {
        std::lock_guard lock(mutex_);
        token_ = std::move(token);
    }

    // Set these before the code under test runs.
    std::optional<CommandError> load_error;
    std::optional<CommandError> save_error;
    std::optional<CommandError> delete_error;
    bool throw_on_use = false;
    bool available = true;
    int loads = 0;
    int saves = 0;
    int deletes = 0;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> token_;
};

}  // namespace sormavine::test
