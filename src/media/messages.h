#pragma once
// Codes and messages of exam-file and clinic-logo preparation.
namespace sormavine::media::messages {

inline constexpr const char* kInvalidFile = "invalid_file";
inline constexpr const char* kUnsupportedFile = "unsupported_file";
inline constexpr const char* kImageProcessingFailed = "image_processing_failed";
inline constexpr const char* kLogoTooLarge = "logo_too_large";

inline constexpr const char* kExamLimits = "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB.";
inline constexpr const char* kPdfUnreadable = "O PDF selecionado é inválido ou protegido por senha.";
inline constexpr const char* kPdfEncrypted = "PDF protegido por senha não é compatível.";
inline constexpr const char* kPdfPageCountStart = "Cada PDF deve ter entre 1 e ";
inline constexpr const char* kPdfPageCountEnd = " páginas.";
inline constexpr const char* kUnsupportedImage =
    "Use imagens JPEG, PNG ou WebP, ou arquivos PDF. HEIC/HEIF ainda não é compatível no desktop.";
inline constexpr const char* kImageProcessing = "Não foi possível preparar a imagem.";

inline constexpr const char* kLogoInvalid = "Não foi possível preparar essa logomarca.";
inline constexpr const char* kLogoUnsupported = "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança.";
inline constexpr const char* kLogoTooLargeMessage = "A logomarca preparada excede 2 MB. Escolha uma imagem mais simples.";

}  // namespace sormavine::media::messages
