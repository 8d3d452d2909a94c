#pragma once
// Failures of the PDF store, the PDF scheme and PDF saving.
#include "error/command_error.h"

namespace sormavine::pdf_errors {

inline constexpr ErrorKind kStoreUnavailable{"pdf_store_unavailable",
                                             "O visualizador de PDF não respondeu. Tente abrir o laudo novamente."};
inline constexpr ErrorKind kNotFound{"pdf_not_found",
                                     "Este PDF não está mais disponível. Abra-o novamente pelo Histórico."};
inline constexpr ErrorKind kSaveFailed{"save_failed", "Não foi possível salvar o PDF."};

}  // namespace sormavine::pdf_errors
