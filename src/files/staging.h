#pragma once
// Files prepared in memory and kept under random ids until they are taken or
// discarded. The lock is held only for a few map steps: reading, preparing,
// uploading and freeing bytes all happen outside it.
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/uuid.h"

namespace sormavine {

// `T` holds its content in `bytes`.
template <typename T>
class Staging {
public:
    using Entries = std::unordered_map<Uuid, T, UuidHash>;

    // Adds every entry in one step.
    void stage(std::vector<std::pair<Uuid, T>> entries) {
        std::lock_guard lock(mutex_);
        for (auto& [id, entry] : entries) entries_.insert_or_assign(id, std::move(entry));
    }

    // Leaves this entry staged alone.
    void stage_only(const Uuid& id, T entry) {
        Entries dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(entries_);
            entries_.emplace(id, std::move(entry));
        }
    }

    std::optional<T> copy(const Uuid& id) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }

    // Copies in the order of `ids` (an id named twice is copied twice); none
    // when one is not staged or the copies together exceed `byte_limit`.
    std::optional<std::vector<T>> copies(std::span<const Uuid> ids, std::size_t byte_limit) const {
        std::vector<T> out;
        out.reserve(ids.size());
        std::lock_guard lock(mutex_);
        std::size_t total = 0;
        for (const auto& id : ids) {
            auto it = entries_.find(id);
            if (it == entries_.end()) return std::nullopt;
            total += it->second.bytes.size();
            // Checked while copying so that no copy beyond the limit is made.
            if (total > byte_limit) return std::nullopt;
            out.push_back(it->second);
        }
        return out;
    }

    // The bytes the entries hold together; none when one is not staged.
    std::optional<std::size_t> bytes_of(std::span<const Uuid> ids) const {
        std::lock_guard lock(mutex_);
        std::size_t total = 0;
        for (const auto& id : ids) {
            auto it = entries_.find(id);
            if (it == entries_.end()) return std::nullopt;
            total += it->second.bytes.size();
        }
        return total;
    }

    // An unknown id is no error.
    void discard(const Uuid& id) {
        std::optional<T> removed;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(id);
            if (it == entries_.end()) return;
            removed = std::move(it->second);
            entries_.erase(it);
        }
        // `removed` frees its bytes here, outside the lock.
    }

    // A copy of everything staged.
    Entries snapshot() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    Entries entries_;
};

}  // namespace sormavine
