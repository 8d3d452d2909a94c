#pragma once
// The clinic logo between the desktop and the service: the upload of the
// staged logo, the fetch of a clinic's logo as a data URL, its removal.
#include <cstddef>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "error/command_error.h"
#include "logo/staged_logo.h"
#include "util/json.h"
#include "util/uuid.h"

namespace sormavine {

// The most bytes a fetched logo may have.
inline constexpr std::size_t kMaxFetchedLogoBytes = 2097152;

// Whether a fetched logo's Content-Type is one the page may show: exactly
// "image/png", "image/jpeg" or "image/webp", without parameters.
bool is_accepted_logo_type(std::string_view content_type);

// POST "me/clinic/logo" with the staged logo as the one part "logo", under
// the API client's refresh-and-retry rule. The logo leaves the registry only
// after a 2xx JSON reply; on every failure it stays for another attempt.
Result<Json> upload_staged_logo(ApiClient& api, StagedLogos& staged, const Uuid& id);

// GET "me/clinics/<id>/logo" as "data:<type>;base64,<body>".
Result<std::string> fetch_clinic_logo(ApiClient& api, const Uuid& clinic_id);

// DELETE "me/clinic/logo" with the JSON body null.
Result<Json> remove_clinic_logo(ApiClient& api);

}  // namespace sormavine
