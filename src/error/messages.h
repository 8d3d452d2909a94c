#pragma once
// Codes and messages that several modules raise.
namespace sormavine::errors {

inline constexpr const char* kUnauthorized = "unauthorized";
inline constexpr const char* kUnauthorizedMessage = "Entre novamente para continuar.";
inline constexpr const char* kBadRequest = "bad_request";
inline constexpr const char* kTooLargeMessage = "O arquivo excede o limite aceito.";
inline constexpr const char* kTooManyRequests = "too_many_requests";
inline constexpr const char* kTooManyRequestsMessage = "Muitas tentativas. Aguarde um pouco e tente novamente.";
inline constexpr const char* kServerError = "server_error";
inline constexpr const char* kServerErrorMessage = "O servidor não conseguiu concluir a solicitação.";
inline constexpr const char* kNetworkError = "network_error";
inline constexpr const char* kNetworkErrorMessage =
    "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente.";
inline constexpr const char* kInvalidServerResponse = "invalid_server_response";
inline constexpr const char* kInvalidServerResponseMessage =
    "O servidor devolveu uma resposta incompatível com esta versão do aplicativo.";
inline constexpr const char* kInvalidRequest = "invalid_request";
inline constexpr const char* kInvalidRequestMessage = "Dados inválidos.";
inline constexpr const char* kInvalidConfiguration = "invalid_configuration";
inline constexpr const char* kInvalidAddressMessage = "Endereço do servidor inválido.";
inline constexpr const char* kHttpsRequiredMessage = "O servidor remoto precisa usar HTTPS.";
inline constexpr const char* kSecureStoreUnavailable = "secure_store_unavailable";
inline constexpr const char* kDictationFailed = "dictation_failed";
inline constexpr const char* kDictationFailedMessage =
    "O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar.";
inline constexpr const char* kNotImplemented = "not_implemented";
inline constexpr const char* kNotImplementedMessage = "Esta função ainda não está disponível nesta versão.";

}  // namespace sormavine::errors
