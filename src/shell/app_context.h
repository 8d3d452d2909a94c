#pragma once
// The fixed description of the program that the shell needs before its event
// loop runs: identity, the windows, the page's security policy and the
// embedded files. The application fills it in (app/configuration.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/embedded_assets.h"

namespace sormavine {

struct AppConfig {
    std::string identifier;
    std::string product_name;
    std::string version;
    std::string description;
    std::string package_name;
    std::string authors;
};

struct WindowSettings {
    std::string label;
    std::string page;  // relative to the app origin
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool center = true;
    bool light_theme = true;
    bool resizable = true;
    bool decorated = true;
    bool visible = true;
    // Square RGBA icon, `icon_size` pixels a side, in storage that lives as
    // long as the process (the window shares it, no copy); empty for none.
    std::span<const std::uint8_t> icon_rgba;
    int icon_size = 0;
};

struct AppContext {
    AppConfig config;
    std::vector<WindowSettings> windows;
    std::string content_security_policy;
    std::string app_origin;       // "sormavine://localhost"
    std::string dev_server_url;   // empty unless a development build
    std::span<const EmbeddedAsset> assets;
};

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self'; connect-src 'self' ipc: http://ipc.localhost sormavine-pdf: "
    "http://sormavine-pdf.localhost; worker-src 'self' blob:; object-src 'none'; frame-src 'none'; "
    "base-uri 'none'; form-action 'self'";

inline constexpr const char* kAppScheme = "sormavine";
inline constexpr const char* kAppOrigin = "sormavine://localhost";
inline constexpr const char* kDevServerUrl = "http://127.0.0.1:1420/";

}  // namespace sormavine
