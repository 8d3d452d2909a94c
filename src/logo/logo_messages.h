#pragma once
// Failures of the clinic-logo commands besides those of the preparation
// (media/messages.h).
#include "error/command_error.h"

namespace sormavine::logo_messages {

inline constexpr ErrorKind kNotStaged{"staged_file_not_found", "Selecione a logomarca novamente."};
inline constexpr ErrorKind kStagedInvalid{"invalid_file", "A logomarca preparada é inválida."};
inline constexpr ErrorKind kFetchedInvalid{"invalid_file", "A logo da clínica é inválida."};

inline constexpr const char* kDialogTitle = "Selecionar logomarca da clínica";
inline constexpr const char* kFilterName = "Imagens compatíveis";

}  // namespace sormavine::logo_messages
