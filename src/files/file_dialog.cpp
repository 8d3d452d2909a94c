/*
 * Each of the three calls builds one request and passes it to the virtual `choose`, which blocks
 * until there is an answer. The two single-file calls then narrow the list of paths to its first
 * entry, while the multiple-file call returns the answer unchanged.
 */
#include "files/file_dialog.h"

namespace sormavine {

namespace {

DialogResult<std::optional<std::string>> first_path(DialogResult<DialogChoice> choice) {
    if (!choice) return std::unexpected(choice.error());
    // The null test has to come before `empty()`, since a cancel holds no vector to look into.
    if (!*choice || (*choice)->empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move((*choice)->front()));
}

}  // namespace

DialogResult<std::optional<std::string>> FileDialog::save_file(std::string title, std::string suggested_name,
                                                               std::vector<FileFilter> filters) {
    return first_path(choose({FileDialogKind::Save, std::move(title), std::move(filters), std::move(suggested_name)}));
}

DialogResult<std::optional<std::string>> FileDialog::open_file(std::string title, std::vector<FileFilter> filters) {
    return first_path(choose({FileDialogKind::OpenSingle, std::move(title), std::move(filters), {}}));
}

DialogResult<DialogChoice> FileDialog::open_files(std::string title, std::vector<FileFilter> filters) {
    return choose({FileDialogKind::OpenMultiple, std::move(title), std::move(filters), {}});
}

}  // namespace sormavine
