/*
 * Uploads, fetches and removes the clinic logo through the API client. The upload works on a copy
 * and discards the staged entry only once the send has succeeded, so the same id can be sent again
 * after a failure. The fetch checks status and content type before it reads the body, then encodes
 * the body as a data URL.
 */
#include "logo/logo_transfer.h"

#include <span>

#include "api/multipart.h"
#include "error/messages.h"
#include "files/staged_file.h"
#include "logo/logo_messages.h"
#include "util/base64.h"

namespace sormavine {

bool is_accepted_logo_type(std::string_view content_type) {
    return content_type == "image/png" || content_type == "image/jpeg" || content_type == "image/webp";
}

Result<Json> upload_staged_logo(ApiClient& api, StagedLogos& staged, const Uuid& id) {
    auto logo = staged.copy(id);
    if (!logo) return fail(logo_messages::kNotStaged);
    // The multipart call takes `StagedFile`, so the fields are repacked. Only the local copy is
    // moved from; the registry's entry keeps its bytes.
    StagedFile copy{std::move(logo->bytes), std::move(logo->file_name), std::move(logo->mime_type)};
    if (!is_media_type(copy.mime)) return fail(logo_messages::kStagedInvalid);

    auto reply = api.send_authorized_multipart("me/clinic/logo", std::span<const StagedFile>(&copy, 1), TextPart{},
                                               "logo");
    if (!reply) return reply;
    // A newer pick may have replaced it already; then nothing is removed.
    staged.discard(id);
    return reply;
}

Result<std::string> fetch_clinic_logo(ApiClient& api, const Uuid& clinic_id) {
    auto response = api.send_authorized(HttpMethod::Get, "me/clinics/" + clinic_id.to_string() + "/logo",
                                        std::nullopt, kMaxFetchedLogoBytes);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!response->is_success()) return std::unexpected(error_from_response(*response));

    // Only a type the page's image element may show reaches the data URL;
    // comparing exactly also keeps out parameters and control bytes.
    auto type = response->header("Content-Type");
    if (!type || !is_accepted_logo_type(*type)) return fail(logo_messages::kFetchedInvalid);
    std::string mime(*type);

    auto body = response->read_body(kMaxFetchedLogoBytes);
    if (!body) {
        // A body over the limit says something about the logo and is reported as an invalid file;
        // other read failures count as network errors.
        if (body.error() == BodyFailure::TooLarge) return fail(logo_messages::kFetchedInvalid);
        return fail(errors::kNetworkError);
    }
    // Without this check an empty body would become a data URL with no image in it.
    if (body->empty()) return fail(logo_messages::kFetchedInvalid);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body->data()), body->size());
    return data_url(mime, bytes);
}

Result<Json> remove_clinic_logo(ApiClient& api) {
    return api.send_json(HttpMethod::Delete, "me/clinic/logo", nullptr);
}

}  // namespace sormavine
