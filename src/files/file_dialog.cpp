#include "files/file_dialog.h"

namespace sormavine {

namespace {

std::optional<std::string> first_path(std::vector<std::string> paths) {
    if (paths.empty()) return std::nullopt;
    return std::move(paths.front());
}

}  // namespace

std::optional<std::string> FileDialog::save_file(std::string title, std::string suggested_name,
                                                 std::vector<FileFilter> filters) {
    return first_path(choose({FileDialogKind::Save, std::move(title), std::move(filters), std::move(suggested_name)}));
}

std::optional<std::string> FileDialog::open_file(std::string title, std::vector<FileFilter> filters) {
    return first_path(choose({FileDialogKind::OpenSingle, std::move(title), std::move(filters), {}}));
}

std::vector<std::string> FileDialog::open_files(std::string title, std::vector<FileFilter> filters) {
    return choose({FileDialogKind::OpenMultiple, std::move(title), std::move(filters), {}});
}

}  // namespace sormavine
