/*
 * Looks up the bytes and the suggested name, asks for a path and writes the file through
 * run_blocking; a failed lookup ends it before the dialog opens.
 */
#include "pdf/save_pdf.h"

#include "files/atomic_write.h"
#include "pdf/pdf_messages.h"
#include "util/runtime.h"

namespace sormavine {

Result<bool> save_stored_pdf(const PdfStore& store, FileDialog& dialog, const Uuid& handle) {
    auto bytes = store.get(handle);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Each lookup locks separately, so a discard between the two surfaces here as an error.
    auto file_name = store.get_named(handle);
    if (!file_name) return std::unexpected(std::move(file_name.error()));

    auto save_failed = CommandError::of(pdf_errors::kSaveFailed);
    auto chosen = dialog.save_file(kSavePdfTitle, std::move(*file_name), {{kPdfFilterName, {kPdfExtension}}});
    // A dialog that never opened is a failure the page tells the physician
    // about; a cancel stays silent.
    if (!chosen) return std::unexpected(save_failed);
    auto& path = *chosen;
    if (!path) return false;

    PdfBytes document = std::move(*bytes);
    // The lambda owns its path, error and reference to the bytes, so it uses none of this
    // function's locals.
    return run_blocking<bool>(
        [document, path = std::move(*path), save_failed]() -> Result<bool> {
            if (!write_file_atomically(path, *document)) return std::unexpected(save_failed);
            return true;
        },
        save_failed);
}

}  // namespace sormavine
