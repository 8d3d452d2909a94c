#include "app/run.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <optional>

#include "app/configuration.h"
#include "app/main_window.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "files/desktop_file_dialog.h"
#include "pdf/pdf_scheme.h"
#include "shell/shell.h"
#include "util/identity.h"
#include "util/runtime.h"
#include "build_config.h"
#if SORMAVINE_AUTOMATION
#include "app/automation_probe.h"
#endif

namespace sormavine {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextJob {
    std::optional<AppContext> context;
};

void* build_context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context = build_app_context();
    } catch (...) {
        job->context.reset();
    }
    return nullptr;
}

// Builds the application context on a thread of its own with an 8 MiB stack.
std::optional<AppContext> build_context_on_thread() {
    ContextJob job;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return std::nullopt;
    pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    int started = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (started != 0) return std::nullopt;
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

// The local PDF scheme, answered from the store on the main thread.
SchemeResponse answer_pdf_request(AppState& state, const SchemeRequest& r) {
    PdfSchemeRequest request;
    request.window_label = r.window_label;
    request.method = r.method;
    request.uri = r.uri;
    request.origin = r.origin;
    request.app_origins = {kAppOrigin, "http://sormavine.localhost"};
    PdfSchemeResponse answer = serve_pdf_scheme(state.pdf_store, request);
    SchemeResponse response;
    response.status = answer.status;
    if (auto type = answer.header("Content-Type")) response.content_type = std::string(*type);
    response.headers = std::move(answer.headers);
    response.shared_body = std::move(answer.body);
    return response;
}

[[noreturn]] void stop(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int run() {
    auto created = AppState::create();
    if (!created) stop("configuração inválida do Sormavine desktop: " + created.error().describe());
    // Lives for the whole process: workers may still hold it at exit.
    AppState* state = created->release();
    // The page's first questions (whether a session is stored and, when one
    // is, the first load's) are answered while the window and the page load.
    answer_start_up_ahead(*state);

    Shell shell;
    // Dialogs belong to the main window.
    state->file_dialog = make_desktop_file_dialog([&shell]() -> GtkWindow* {
        auto main = shell.window(kMainWindowLabel);
        return main ? main->window : nullptr;
    });
    shell.set_setup([](Shell& s) { return center_main_window(s); });
    shell.set_window_event_hook([state](const WindowEvent& event) { handle_window_event(*state, event); });
    shell.register_uri_scheme(kPdfSchemeName, [state](const SchemeRequest& r) { return answer_pdf_request(*state, r); });
    shell.set_command_handler([state](CommandCall& call) {
#if SORMAVINE_AUTOMATION
        if (call.name == kAutomationChannelProbe) return run_channel_probe(std::move(call));
#endif
        if (!find_command(call.name)) return false;
        return dispatch_command(*state, std::move(call));
    });

    auto context = build_context_on_thread();
    if (!context) stop("falha ao construir o contexto do Sormavine desktop");

    auto ran = shell.run(*context);
    if (!ran) stop("falha ao executar Sormavine desktop: " + ran.error().describe());
    // The window is gone and nothing is saved at exit, but workers may still
    // be inside a request (an emission can take minutes): static destructors
    // and OpenSSL's exit-time clean-up must not run under them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace sormavine
