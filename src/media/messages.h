/*
 * Pairs a short error code with the Portuguese text for each failure. Several entries share a
 * code, so the code alone does not identify the message.
 */
#pragma once
// Failures of exam-file and clinic-logo preparation.
#include "error/command_error.h"

namespace sormavine::media::messages {

// The limits are spelled out in the text, so it has to change along with them.
inline constexpr ErrorKind kExamLimits{"invalid_file", "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB."};
// Mentions the password too, because a file that needs one to open makes the reader throw and ends
// up as unreadable; `kPdfEncrypted` is for encrypted files that open without one.
inline constexpr ErrorKind kPdfUnreadable{"unsupported_file", "O PDF selecionado é inválido ou protegido por senha."};
inline constexpr ErrorKind kPdfEncrypted{"unsupported_file", "PDF protegido por senha não é compatível."};
// Written for the page limit of pdf_inspection.h, which checks that they agree.
inline constexpr ErrorKind kPdfPageCount{"invalid_file", "Cada PDF deve ter entre 1 e 10 páginas."};
inline constexpr ErrorKind kUnsupportedImage{
    "unsupported_file", "Use imagens JPEG, PNG ou WebP, ou arquivos PDF. HEIC/HEIF ainda não é compatível no desktop."};
inline constexpr ErrorKind kImageProcessing{"image_processing_failed", "Não foi possível preparar a imagem."};

inline constexpr ErrorKind kLogoInvalid{"invalid_file", "Não foi possível preparar essa logomarca."};
inline constexpr ErrorKind kLogoUnsupported{"unsupported_file",
                                            "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança."};
// The 2 MB are `kMaxLogoBytes`, 2 * 1024 * 1024 bytes.
inline constexpr ErrorKind kLogoTooLarge{"logo_too_large",
                                         "A logomarca preparada excede 2 MB. Escolha uma imagem mais simples."};

}  // namespace sormavine::media::messages
