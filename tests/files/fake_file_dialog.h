#pragma once
// A file dialog whose answer the test scripts; it records every request.
#include <functional>
#include <string>
#include <vector>

#include "files/file_dialog.h"

namespace sormavine::test {

class FakeFileDialog final : public FileDialog {
public:
    DialogResult<DialogChoice> choose(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (while_open) while_open();
        if (unavailable) return std::unexpected(DialogUnavailable{});
        return answer;
    }
    // The chosen paths; nullopt: the user cancelled.
    DialogChoice answer;
    // No dialog could be shown.
    bool unavailable = false;
    std::function<void()> while_open;
    std::vector<FileDialogRequest> requests;
};

}  // namespace sormavine::test
