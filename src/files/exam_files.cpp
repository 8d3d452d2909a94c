/*
 * Takes files from the native dialog to the staging registry and hands out copies later. A pick
 * checks what the page already holds, shows the dialog, then reads and prepares each file in local
 * vectors. The registry is changed only by one call at the end, so an early return has nothing to
 * undo.
 */
#include "files/exam_files.h"

#include <unordered_set>

#include "files/picked_file.h"
#include "media/exam_file.h"
#include "util/utf8_lossy.h"

namespace sormavine {

namespace {

constexpr const char* kInvalidFile = "invalid_file";

std::unexpected<CommandError> refuse(std::string_view code, std::string_view message) {
    return std::unexpected(CommandError::make(code, message));
}

std::unexpected<CommandError> limits_error() { return refuse(kInvalidFile, kPickLimitsMessage); }

template <typename T>
Json optional_number(const std::optional<T>& value) {
    // An absent value becomes an explicit null, so the member stays in the reply.
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

nlohmann::ordered_json StagedFileView::to_json() const {
    nlohmann::ordered_json out;
    out["id"] = id.to_string();
    out["fileName"] = file_name;
    out["outputBytes"] = output_bytes;
    out["kind"] = kind;
    out["width"] = optional_number(width);
    out["height"] = optional_number(height);
    out["pageCount"] = optional_number(page_count);
    out["previewDataUrl"] = preview_data_url ? nlohmann::ordered_json(*preview_data_url) : nlohmann::ordered_json(nullptr);
    return out;
}

std::optional<std::string> picked_file_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // "/a/b/" has lost its trailing slash by now and gives "b"; "/" leaves an empty component and
    // gives none.
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return utf8_lossy(last);
}

bool all_distinct(std::span<const Uuid> ids) {
    std::unordered_set<Uuid, UuidHash> seen;
    for (const auto& id : ids) {
        // insert reports false for an id already seen, which ends the search at the first repeat.
        if (!seen.insert(id).second) return false;
    }
    return true;
}

Result<std::vector<StagedFileView>> pick_exam_files(StagedFiles& staged, FileDialog* dialog,
                                                    const std::vector<Uuid>& current) {
    // Checked before the dialog opens, so the user is not asked to choose files for a request that
    // must fail. A repeated id would count the same bytes twice.
    if (current.size() > kMaxStagedFiles || !all_distinct(current)) return limits_error();
    std::uint64_t total = 0;
    if (auto held = staged.bytes_of(current)) {
        total += *held;
    } else {
        return refuse(kStagedFileNotFound, kStagedFileNotFoundMessage);
    }

    if (dialog == nullptr) return refuse("internal_error", "Não foi possível abrir a janela de seleção de arquivos.");
    auto chosen = dialog->open_files(kPickDialogTitle, {FileFilter{"Imagens e PDF", {"jpg", "jpeg", "png", "webp", "pdf"}}});
    // A dialog that could not be shown is no cancel: the page must not read
    // it as "nothing picked".
    if (!chosen) return refuse("internal_error", "Não foi possível abrir a janela de seleção de arquivos.");
    // The outer value says a dialog was shown, the inner one that the user chose something.
    if (!*chosen) return std::vector<StagedFileView>{};
    const std::vector<std::string>& paths = **chosen;
    // An answer without a local file is no cancel.
    if (paths.empty() || current.size() + paths.size() > kMaxStagedFiles) return limits_error();

    std::vector<media::PreparedExamFile> prepared;
    prepared.reserve(paths.size());
    for (const auto& path : paths) {
        auto file = PickedFile::open(path);
        if (!file) return limits_error();
        const std::uint64_t size = file->size_on_disk();
        total += size;
        // The sizes on disk decide before a byte of the file is read.
        if (size == 0 || size > kMaxStagedBytes || total > kMaxStagedBytes) return limits_error();
        auto bytes = file->read(kMaxStagedBytes);
        if (!bytes) return limits_error();
        // What was read counts, should the file have changed since fstat.
        total = total - size + bytes->size();
        // The total now has the size on disk swapped for the bytes read: with 4 MiB held, a file
        // that grew from 3 to 5 MiB counts as 4 + 3 - 3 + 5 = 9 MiB.
        if (bytes->empty() || bytes->size() > kMaxStagedBytes || total > kMaxStagedBytes) return limits_error();
        auto name = picked_file_name(path);
        if (!name) return limits_error();
        auto ready = media::prepare_exam_file(*bytes, *name);
        // A preparation error keeps its own code and message instead of the limits text.
        if (!ready) return std::unexpected(std::move(ready.error()));
        prepared.push_back(std::move(*ready));
    }

    std::vector<StagedFileView> views;
    views.reserve(prepared.size());
    std::vector<std::pair<Uuid, StagedFile>> entries;
    entries.reserve(prepared.size());
    // Ids are drawn only after every file has been prepared.
    for (auto& file : prepared) {
        Uuid id = Uuid::new_v4();
        // The name is copied and the size read here because the next statement moves both the name
        // and the bytes into the registry entry. The size is that of the prepared bytes, which
        // need not equal the size on disk.
        views.push_back(StagedFileView{id, file.file_name, file.bytes.size(), file.kind, file.width, file.height,
                                       file.page_count, std::move(file.preview)});
        entries.emplace_back(id, StagedFile{std::move(file.bytes), std::move(file.file_name), std::move(file.mime)});
    }
    staged.stage(std::move(entries));
    return views;
}

void discard_staged_file(StagedFiles& staged, const Uuid& id) { staged.discard(id); }

std::optional<std::vector<StagedFile>> resolve_staged_files(StagedFiles& staged, std::span<const Uuid> ids) {
    // An empty list is refused here, so a caller never gets an empty vector for having named
    // nothing.
    if (ids.empty() || ids.size() > kMaxStagedFiles) return std::nullopt;
    // The byte limit applies to the copies, so an id given twice counts twice: 7 MiB named twice
    // is 14 MiB and gives none.
    return staged.copies(ids, kMaxStagedBytes);
}

}  // namespace sormavine
