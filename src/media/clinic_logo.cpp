/*
 * Turns the bytes of a picked logo into a named, typed image or into an error message. The size is
 * checked before any image work, and the status of the preparation then decides between a message
 * and a filled result.
 */
#include "media/clinic_logo.h"

#include "media/logo_image.h"
#include "media/messages.h"

namespace sormavine::media {

Result<PreparedLogo> prepare_clinic_logo(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxLogoFileBytes) return fail(messages::kLogoInvalid);
    LogoImage logo = prepare_logo_image(bytes);
    switch (logo.status) {
        case LogoStatus::unsupported: return fail(messages::kLogoUnsupported);
        case LogoStatus::encode_failed: return fail(messages::kLogoInvalid);
        case LogoStatus::too_large: return fail(messages::kLogoTooLarge);
        case LogoStatus::ok: break;
    }
    PreparedLogo out;
    out.bytes = std::move(logo.bytes);
    // The name and the MIME type follow the same flag, so they cannot disagree.
    out.file_name = logo.png ? "logo.png" : "logo.jpg";
    out.mime = logo.png ? "image/png" : "image/jpeg";
    out.width = logo.width;
    out.height = logo.height;
    return out;
}

}  // namespace sormavine::media
