/*
 * Builds the application state: create() supplies the built-in URL and the keyring store, and
 * create_with() assembles the parts for either caller.
 */
#include "commands/app_state.h"

#include "build_config.h"
#include "dictation/alsa_backend.h"
#include "files/desktop_file_dialog.h"

namespace sormavine {

Result<std::unique_ptr<AppState>> AppState::create() {
    return create_with(SORMAVINE_API_BASE_URL_VALUE, make_keyring_store());
}

Result<std::unique_ptr<AppState>> AppState::create_with(std::string_view base_url, std::shared_ptr<SecureStore> store) {
    auto api = ApiClient::create(base_url, std::move(store));
    // A refused client ends creation with its own error before any state exists.
    if (!api) return std::unexpected(std::move(api.error()));
    auto state = std::make_unique<AppState>();
    state->api = std::move(*api);
    // run() later replaces this dialog with one tied to the main window.
    state->file_dialog = make_desktop_file_dialog();
    state->dictation_settings.audio_backend = make_alsa_backend();
    return state;
}

}  // namespace sormavine
