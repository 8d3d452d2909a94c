/*
 * Fills one AppContext from build-time constants and embedded data; run() calls it on a separate
 * thread and hands the result to the shell.
 */
#include "app/configuration.h"

#include "app/window_icon.h"
#include "build_config.h"
#include "util/identity.h"

namespace sormavine {

AppContext build_app_context() {
    AppContext context;
    context.config = AppConfig{kAppIdentifier, kProductName, kAppVersion, kAppDescription, kPackageName, kAppAuthors};
    WindowSettings main;
    // center_main_window looks the window up by this label; under another one start-up would stop
    // with window_missing.
    main.label = kMainWindowLabel;
    main.page = "index.html";
    main.title = "Sormavine";
    main.width = 1280;
    main.height = 800;
    main.min_width = 1024;
    main.min_height = 640;
    main.icon_rgba = window_icon_rgba();
    main.icon_size = kWindowIconSize;
    context.windows.push_back(std::move(main));
    context.content_security_policy = kContentSecurityPolicy;
    context.app_origin = kAppOrigin;
    context.dev_server_url = SORMAVINE_DEV_SERVER ? kDevServerUrl : "";
    context.assets = embedded_asset_table();
    return context;
}

}  // namespace sormavine
