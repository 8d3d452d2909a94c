#pragma once
// The desktop's file dialogs: each request is shown on the main loop (the
// default main context) while the calling worker waits for the answer.
#include <functional>
#include <memory>

#include "files/dialog_presenter.h"
#include "files/file_dialog.h"

namespace sormavine {

// The window that dialogs belong to; asked on the main thread, null for none.
using DialogParent = std::function<GtkWindow*()>;

// By default the portal, falling back to GTK's chooser.
std::shared_ptr<FileDialog> make_desktop_file_dialog(DialogParent parent = {},
                                                     std::unique_ptr<DialogPresenter> presenter = nullptr);

}  // namespace sormavine
