#pragma once
// Showing one file dialog on the main thread. A presenter reports the user's
// choice exactly once, on the main thread: nullopt when the dialog was
// cancelled, DialogUnavailable when no dialog could be shown.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_dialog.h"

// GTK's own name for its window; the files module keeps GTK's headers to itself.
typedef struct _GtkWindow GtkWindow;

namespace sormavine {

class DialogPresenter {
public:
    using Done = std::function<void(DialogResult<DialogChoice>)>;
    virtual ~DialogPresenter() = default;
    // `parent` may be null.
    virtual void present(const FileDialogRequest& request, GtkWindow* parent, Done done) = 0;
};

// GTK's native file chooser.
std::unique_ptr<DialogPresenter> make_gtk_presenter();

// The XDG desktop portal's FileChooser; `fallback` shows the dialog when no
// portal answers (no session bus, no portal service, no FileChooser in it).
std::unique_ptr<DialogPresenter> make_portal_presenter(std::unique_ptr<DialogPresenter> fallback);

// A glob that matches the extension in any letter case: "pdf" -> "*.[pP][dD][fF]".
std::string extension_glob(std::string_view extension);

}  // namespace sormavine
