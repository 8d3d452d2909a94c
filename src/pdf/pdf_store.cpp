/*
 * Keeps a queue of handles and a map of entries in step under one lock, shared by the lookups and
 * exclusive for insert and discard. Both writers run their change through change_or_break, which
 * sets broken_ if it throws; from then on each operation reports the store as unavailable. insert
 * prepares the name and the shared buffer before locking and builds the page's handle after
 * unlocking.
 */
#include "pdf/pdf_store.h"

#include <algorithm>
#include <mutex>

#include "pdf/pdf_messages.h"

namespace sormavine {

namespace {

std::unexpected<CommandError> store_unavailable() {
    return fail(pdf_errors::kStoreUnavailable);
}

}  // namespace

// The caller must hold mutex_ exclusively, since broken_ and both containers are written. In
// insert, a throw from the final emplace would leave a handle in order_ without an entry.
template <typename Change>
bool PdfStore::change_or_break(Change&& change) {
    try {
        if (inside_write_lock_) inside_write_lock_();
        change();
        return true;
    } catch (...) {
        broken_ = true;
        return false;
    }
}

Result<ReportPdfHandle> PdfStore::insert(PdfDownload download) {
    std::string file_name = report_pdf_file_name(download.report_id);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(download.bytes));
    Uuid handle;
    {
        std::unique_lock lock(mutex_);
        if (broken_) return store_unavailable();
        bool changed = change_or_break([&] {
            // A handle is never reused, not even for a vanished entry.
            do {
                handle = Uuid::new_v4();
            } while (entries_.contains(handle));
            // With four entries, the oldest leaves before the fifth is added. A caller that
            // already holds its bytes keeps them.
            while (order_.size() >= kCapacity) {
                entries_.erase(order_.front());
                order_.pop_front();
            }
            order_.push_back(handle);
            entries_.emplace(handle, StoredPdf{file_name, bytes});
        });
        if (!changed) return store_unavailable();
    }
    return ReportPdfHandle{
        .handle = handle,
        .url = report_pdf_url(handle),
        .report_id = download.report_id,
        .file_name = std::move(file_name),
        .charged_cents = download.charged_cents,
        .balance_cents = download.balance_cents,
    };
}

// Needs mutex_ held, at least shared. The pointer leads into the map, so callers copy what they
// need before unlocking.
Result<const PdfStore::StoredPdf*> PdfStore::find_locked(const Uuid& handle) const {
    if (broken_) return store_unavailable();
    auto it = entries_.find(handle);
    if (it == entries_.end()) return fail(pdf_errors::kNotFound);
    return &it->second;
}

Result<PdfBytes> PdfStore::get(const Uuid& handle) const {
    std::shared_lock lock(mutex_);
    auto entry = find_locked(handle);
    if (!entry) return std::unexpected(std::move(entry.error()));
    return (*entry)->bytes;
}

Result<std::string> PdfStore::get_named(const Uuid& handle) const {
    std::shared_lock lock(mutex_);
    auto entry = find_locked(handle);
    if (!entry) return std::unexpected(std::move(entry.error()));
    return (*entry)->file_name;
}

Result<void> PdfStore::discard(const Uuid& handle) {
    std::unique_lock lock(mutex_);
    if (broken_) return store_unavailable();
    bool changed = change_or_break([&] {
        entries_.erase(handle);
        std::erase(order_, handle);
    });
    if (!changed) return store_unavailable();
    return {};
}

}  // namespace sormavine
