#pragma once
// The single application state handed to every command but runtime_info.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "api/api_client.h"
#include "commands/early_replies.h"
#include "dictation/control.h"
#include "dictation/dictation_settings.h"
#include "files/file_dialog.h"
#include "files/staged_file.h"
#include "logo/staged_logo.h"
#include "pdf/pdf_store.h"

namespace sormavine {

struct AppState {
    std::unique_ptr<ApiClient> api;
    DictationSlot dictation;
    // The main window's page, counted: advanced when its web process ends
    // (main_page_gone). Every call carries the count of its page as it was
    // dispatched, so a call the page made just before it went is known.
    std::atomic<std::uint64_t> main_page{0};
    // The microphone and the limits of dictation sessions; tests put a fake
    // backend and short limits here.
    DictationSettings dictation_settings;
    StagedFiles staged_files;
    PdfStore pdf_store;
    StagedLogos staged_logos;
    // Native open and save dialogs; tests put a fake here.
    std::shared_ptr<FileDialog> file_dialog;
    // The page's first questions, asked as the program starts.
    EarlyReplies early_replies;

    // Built-in base URL and the Secret Service store.
    static Result<std::unique_ptr<AppState>> create();
    // For tests: another base URL or store.
    static Result<std::unique_ptr<AppState>> create_with(std::string_view base_url, std::shared_ptr<SecureStore> store);
};

}  // namespace sormavine
