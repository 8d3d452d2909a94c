#pragma once
// Report PDFs kept in memory for the life of the process, at most four, each
// under a random handle. Served on the local PDF scheme, saved on request.
//
// One blocking reader-writer lock guards the store. The main thread takes it
// (scheme requests, discard), so every holder does only a few map and queue
// steps under it: bytes are handed out as shared references and copied by the
// caller after the lock is released.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "error/command_error.h"
#include "pdf/pdf_download.h"
#include "pdf/report_pdf_handle.h"
#include "util/uuid.h"

namespace sormavine {

using PdfBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class PdfStore {
public:
    static constexpr std::size_t kCapacity = 4;

    PdfStore() = default;
    // `inside_write_lock` runs while an insert or discard holds the write lock,
    // before it changes anything; tests make it throw to break the store.
    explicit PdfStore(std::function<void()> inside_write_lock) : inside_write_lock_(std::move(inside_write_lock)) {}
    PdfStore(const PdfStore&) = delete;
    PdfStore& operator=(const PdfStore&) = delete;

    // Stores the PDF under a new handle, dropping the oldest when full.
    Result<ReportPdfHandle> insert(PdfDownload download);
    // A new reference to the stored bytes, never a copy.
    Result<PdfBytes> get(const Uuid& handle) const;
    // A copy of the stored file name.
    Result<std::string> get_named(const Uuid& handle) const;
    // An unknown handle is no error.
    Result<void> discard(const Uuid& handle);

private:
    struct StoredPdf {
        std::string file_name;
        PdfBytes bytes;
    };

    // Runs a change under the write lock; one that ends abnormally leaves
    // `order_` and `entries_` possibly out of step, so the store is broken for
    // good.
    template <typename Change>
    bool change_or_break(Change&& change);
    Result<const StoredPdf*> find_locked(const Uuid& handle) const;

    mutable std::shared_mutex mutex_;
    std::deque<Uuid> order_;  // oldest first
    std::unordered_map<Uuid, StoredPdf, UuidHash> entries_;
    bool broken_ = false;
    std::function<void()> inside_write_lock_;
};

}  // namespace sormavine
