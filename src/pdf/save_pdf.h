#pragma once
// Saving a copy of a stored report PDF where the physician chooses.
#include "error/command_error.h"
#include "files/file_dialog.h"
#include "pdf/pdf_store.h"

namespace sormavine {

inline constexpr const char* kSavePdfTitle = "Salvar cópia do laudo";
inline constexpr const char* kPdfFilterName = "Documento PDF";
inline constexpr const char* kPdfExtension = "pdf";

// True once written, false when no file was chosen. The bytes are held from
// the lookup until the write ends, so a discard while the dialog is open
// does not spoil the copy; no store lock is held across the dialog or the
// write.
Result<bool> save_stored_pdf(const PdfStore& store, FileDialog& dialog, const Uuid& handle);

}  // namespace sormavine
