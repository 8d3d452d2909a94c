#pragma once
// Native file dialogs as the commands see them: the calling worker blocks
// until the user has answered, the dialog itself runs on the main thread.
// Implementations: the desktop one (portal, else GTK) and fakes in tests.
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace sormavine {

struct FileFilter {
    std::string name;
    // Without the dot, e.g. "pdf"; matched without regard to letter case.
    std::vector<std::string> extensions;
};

enum class FileDialogKind { OpenSingle, OpenMultiple, Save };

// No dialog could be shown at all, as opposed to the user cancelling one.
struct DialogUnavailable {};

template <typename T>
using DialogResult = std::expected<T, DialogUnavailable>;

// What the user answered: nothing when the dialog was cancelled, else the
// local paths of the chosen files, which can be none when every chosen entry
// was something other than a local file.
using DialogChoice = std::optional<std::vector<std::string>>;

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenSingle;
    std::string title;
    std::vector<FileFilter> filters;
    // Save dialogs only: the name proposed to the user.
    std::string suggested_name;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows the dialog and waits for the answer. Call it from a worker,
    // holding no lock. The chosen local paths, exactly as the dialog gave
    // them (nullopt when the user cancelled), or DialogUnavailable when no
    // dialog could be shown.
    virtual DialogResult<DialogChoice> choose(const FileDialogRequest& request) = 0;

    // A single file: nullopt when cancelled or when no local file was chosen.
    DialogResult<std::optional<std::string>> save_file(std::string title, std::string suggested_name,
                                                       std::vector<FileFilter> filters);
    DialogResult<std::optional<std::string>> open_file(std::string title, std::vector<FileFilter> filters);
    DialogResult<DialogChoice> open_files(std::string title, std::vector<FileFilter> filters);
};

}  // namespace sormavine
