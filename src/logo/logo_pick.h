#pragma once
// Picking a clinic logo: the native dialog, a bounded read of the chosen
// file, the preparation, and the registry that keeps the one prepared logo.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/command_error.h"
#include "files/file_dialog.h"
#include "logo/staged_logo.h"
#include "util/json.h"

namespace sormavine {

// The file at `path`, opened once: only a regular file of 1 to `limit`
// bytes (by its fstat size and by what the read finds) is read, and never
// more than `limit` + 1 bytes, so a FIFO, a device or a file that grows
// meanwhile can neither block the read nor push it past the limit.
// invalid_file "Não foi possível preparar essa logomarca." otherwise.
Result<std::vector<std::uint8_t>> read_logo_file(const std::string& path, std::size_t limit);

// Shows the dialog and stages the prepared logo under a new id, replacing
// whatever was staged; none when the user cancelled. Any failure leaves the
// registry as it was. The reply is the page's `ClinicLogo`.
Result<std::optional<nlohmann::ordered_json>> pick_and_stage_logo(StagedLogos& staged, FileDialog* dialog);

}  // namespace sormavine
