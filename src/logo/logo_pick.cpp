/*
 * Lets the user choose a clinic logo and turns it into a staged entry and a JSON reply. The data
 * runs from the dialog's path through a bounded read and the preparation into the reply, and the
 * registry is touched only as the last step. Failures before that return early with an error,
 * while a cancel returns success without a value.
 */
#include "logo/logo_pick.h"

#include "files/picked_file.h"
#include "logo/logo_messages.h"
#include "media/clinic_logo.h"
#include "media/messages.h"
#include "util/base64.h"
#include "util/runtime.h"
#include "util/uuid.h"

namespace sormavine {

namespace {

std::unexpected<CommandError> unreadable() { return fail(media::messages::kLogoInvalid); }

}  // namespace

Result<std::vector<std::uint8_t>> read_logo_file(const std::string& path, std::size_t limit) {
    auto file = PickedFile::open(path);
    if (!file) return unreadable();
    // The size decides before a single byte is read.
    if (file->size_on_disk() == 0 || file->size_on_disk() > limit) return unreadable();
    auto bytes = file->read(limit);
    // Checked again on what was really read, since the file may have shrunk or grown after it was
    // opened; `limit` + 1 bytes mean it is too long.
    if (!bytes || bytes->empty() || bytes->size() > limit) return unreadable();
    return std::move(*bytes);
}

Result<std::optional<nlohmann::ordered_json>> pick_and_stage_logo(StagedLogos& staged, FileDialog* dialog) {
    // A dialog that cannot be shown is a failure, never a cancel.
    if (!dialog) return unreadable();
    auto chosen = dialog->open_file(logo_messages::kDialogTitle,
                                    {FileFilter{logo_messages::kFilterName, {"jpg", "jpeg", "png", "webp"}}});
    if (!chosen) return unreadable();
    if (!*chosen) return std::optional<nlohmann::ordered_json>();

    std::string path = std::move(**chosen);
    auto bytes = run_blocking<std::vector<std::uint8_t>>(
        [path] { return read_logo_file(path, media::kMaxLogoFileBytes); },
        CommandError::of(media::messages::kLogoInvalid));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto prepared = media::prepare_clinic_logo(*bytes);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    // The source bytes have served their purpose. `clear` alone would keep the capacity, so
    // `shrink_to_fit` asks for the memory back before the preview is built.
    bytes->clear();
    bytes->shrink_to_fit();

    Uuid id = Uuid::new_v4();
    nlohmann::ordered_json reply;
    reply["id"] = id.to_string();
    reply["fileName"] = prepared->file_name;
    reply["outputBytes"] = prepared->bytes.size();
    reply["width"] = prepared->width;
    reply["height"] = prepared->height;
    // Has to be built before the move below, which leaves `prepared` without bytes to encode.
    reply["previewDataUrl"] = data_url(prepared->mime, prepared->bytes);

    StagedLogo logo{std::move(prepared->bytes), std::move(prepared->file_name), std::move(prepared->mime)};
    staged.stage_only(id, std::move(logo));
    return std::optional<nlohmann::ordered_json>(std::move(reply));
}

}  // namespace sormavine
