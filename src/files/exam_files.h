#pragma once
// Exam files, template photos and training samples: picked in the native
// dialog, checked against the count and size limits, prepared in memory and
// staged under a random id until the page discards them. Uploads take copies.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/command_error.h"
#include "files/file_dialog.h"
#include "files/staged_file.h"
#include "util/json.h"
#include "util/uuid.h"

namespace sormavine {

inline constexpr std::size_t kMaxStagedFiles = 5;
inline constexpr std::size_t kMaxStagedBytes = 12582912;  // 12 MiB

inline constexpr const char* kPickLimitsMessage = "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB.";
inline constexpr const char* kStagedFileNotFound = "staged_file_not_found";
inline constexpr const char* kStagedFileNotFoundMessage = "Selecione os arquivos do exame novamente.";
inline constexpr const char* kPickDialogTitle = "Selecionar imagens ou arquivos PDF do exame";

// One element of the pick's reply; every member is written, null where it
// does not apply to the file's kind.
struct StagedFileView {
    Uuid id;
    std::string file_name;
    std::size_t output_bytes = 0;
    std::string kind;  // "image" or "pdf"
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> page_count;
    std::optional<std::string> preview_data_url;

    nlohmann::ordered_json to_json() const;
};

// The last component of a picked path as text (ill-formed UTF-8 replaced);
// none for a root or a path ending in "." or "..".
std::optional<std::string> picked_file_name(std::string_view path);

// Shows the multi-select dialog and stages every picked file, or none: any
// failure leaves the registry as it was. `current` are the staged files the
// page already holds for this purpose; they count against the limits. A
// cancelled dialog gives an empty list.
Result<std::vector<StagedFileView>> pick_exam_files(StagedFiles& staged, FileDialog* dialog,
                                                    const std::vector<Uuid>& current);

// Removes the file and frees its bytes; an unknown id is no error.
void discard_staged_file(StagedFiles& staged, const Uuid& id);

// Copies of the staged files in the order of `ids` (an id named twice is
// copied twice); none when there are no ids or more than 5, an id is not
// staged or the copies together exceed 12 MiB. The lock is held only while
// copying.
std::optional<std::vector<StagedFile>> resolve_staged_files(StagedFiles& staged, std::span<const Uuid> ids);

// True when the ids are all different.
bool all_distinct(std::span<const Uuid> ids);

}  // namespace sormavine
