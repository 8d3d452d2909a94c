#pragma once
// Codes and texts of the PDF store, the PDF scheme and PDF saving.
namespace sormavine::pdf_errors {

inline constexpr const char* kStoreUnavailable = "pdf_store_unavailable";
inline constexpr const char* kStoreUnavailableMessage =
    "O visualizador de PDF não respondeu. Tente abrir o laudo novamente.";
inline constexpr const char* kNotFound = "pdf_not_found";
inline constexpr const char* kNotFoundMessage = "Este PDF não está mais disponível. Abra-o novamente pelo Histórico.";
inline constexpr const char* kSaveFailed = "save_failed";
inline constexpr const char* kSaveFailedMessage = "Não foi possível salvar o PDF.";

}  // namespace sormavine::pdf_errors
