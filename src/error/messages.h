/*
 * Pairs fixed codes with the Portuguese texts shown to the user, for failures that more than one
 * module raises. The constants hold views of string literals, which live as long as the program,
 * so they can be copied freely.
 */
#pragma once
// Failures that several modules raise.
#include "error/command_error.h"

namespace sormavine::errors {

inline constexpr ErrorKind kUnauthorized{"unauthorized", "Entre novamente para continuar."};
// Chosen for status 413, although the code is the general bad_request.
inline constexpr ErrorKind kTooLarge{"bad_request", "O arquivo excede o limite aceito."};
inline constexpr ErrorKind kTooManyRequests{"too_many_requests",
                                            "Muitas tentativas. Aguarde um pouco e tente novamente."};
// Also stands for any status without a default of its own, such as 404 or 503.
inline constexpr ErrorKind kServerError{"server_error", "O servidor não conseguiu concluir a solicitação."};
inline constexpr ErrorKind kNetworkError{"network_error",
                                         "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente."};
inline constexpr ErrorKind kInvalidServerResponse{
    "invalid_server_response", "O servidor devolveu uma resposta incompatível com esta versão do aplicativo."};
inline constexpr ErrorKind kInvalidRequest{"invalid_request", "Dados inválidos."};
// Shares its code with kHttpsRequired, so only the message tells the two apart.
inline constexpr ErrorKind kInvalidAddress{"invalid_configuration", "Endereço do servidor inválido."};
inline constexpr ErrorKind kHttpsRequired{"invalid_configuration", "O servidor remoto precisa usar HTTPS."};
// The text tells the user that confirmed words are kept, so it fits only failures where they are.
inline constexpr ErrorKind kDictationFailed{
    "dictation_failed",
    "O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar."};
inline constexpr ErrorKind kDictationActive{"dictation_active", "Encerre o ditado aberto."};
inline constexpr ErrorKind kMicrophoneUnavailable{
    "microphone_unavailable",
    "Não foi possível capturar o áudio. Confira a permissão e o microfone selecionado no sistema."};
inline constexpr ErrorKind kInternalError{"internal_error", "O aplicativo não conseguiu concluir esta ação."};

}  // namespace sormavine::errors
