#pragma once
// Native file dialogs as the commands see them: the calling worker blocks
// until the user has answered, the dialog itself runs on the main thread.
// Implementations: the desktop one (portal, else GTK) and fakes in tests.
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
    // them; none when the user cancelled or no dialog could be shown.
    virtual std::vector<std::string> choose(const FileDialogRequest& request) = 0;

    std::optional<std::string> save_file(std::string title, std::string suggested_name, std::vector<FileFilter> filters);
    std::optional<std::string> open_file(std::string title, std::vector<FileFilter> filters);
    std::vector<std::string> open_files(std::string title, std::vector<FileFilter> filters);
};

}  // namespace sormavine
