/*
 * Opens a dictation session after making sure the access token is accepted. connect_dictation
 * first sends an ordinary GET of "me", whose 401 handling may replace the token, then
 * dictation_target copies the current token and the parts of the service address into a
 * DictationTarget, and open_dictation hands that to the session code. The order matters, because
 * the target keeps its token and is not updated by later refreshes.
 */
#include "api/dictation/dictation_connection.h"

#include "api/dictation/websocket_streams.h"
#include "api/url.h"
#include "error/messages.h"

namespace sormavine {

namespace {

CommandError unauthorized() { return CommandError::of(errors::kUnauthorized); }

// A header value: no control character may split or end the field.
bool is_header_value(std::string_view value) {
    // Read as unsigned so that bytes from 0x80 up pass; as negative chars they would count as
    // below 0x20.
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

Result<DictationTarget> dictation_target(const ApiClient& api) {
    auto token = api.access_token();
    if (!token) return std::unexpected(unauthorized());
    auto resolved = api.api_url("me/dictation");
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto url = parse_absolute_url(*resolved);
    if (!url) return std::unexpected(unauthorized());
    DictationTarget target;
    target.tls = url->scheme == "https";
    // The bearer token leaves the machine only inside TLS.
    if (!target.tls && !(url->scheme == "http" && is_loopback_host(url->host))) return std::unexpected(unauthorized());
    target.host = url->host;
    if (target.host.starts_with('[') && target.host.ends_with(']'))
        target.host = target.host.substr(1, target.host.size() - 2);
    target.port = url->port.value_or(target.tls ? 443 : 80);
    // The port appears only if the URL names one; otherwise 443 or 80 is used for the connection
    // alone.
    target.host_header = url->host + (url->port ? ":" + std::to_string(*url->port) : std::string());
    target.target = url->path;
    if (target.host.empty() || target.target.empty()) return std::unexpected(unauthorized());
    target.authorization = bearer_value(*token);
    if (!is_header_value(target.authorization)) return std::unexpected(unauthorized());
    return target;
}

Result<void> open_dictation(const DictationTarget& target, const DictationEventSink& events,
                            const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                            const DictationSettings& settings) {
    return dictation_detail::open_dictation_session(target, events, builder, control, settings);
}

Result<void> connect_dictation(ApiClient& api, const DictationEventSink& events, const std::optional<Json>& builder,
                               const std::shared_ptr<ControlWatch>& control, const DictationSettings& settings) {
    // The preflight refreshes an expired token before the upgrade needs it. A
    // cancel gives up its wait for the service and ends the session unbegun.
    ApiRequest preflight{.method = HttpMethod::Get,
                         .path = "me",
                         .total_limit = api.options().short_request_limit,
                         .abandoned = [control] { return cancel_requested(*control); }};
    auto response = api.send(preflight);
    // Only success counts here; the profile itself is not used.
    Result<Json> profile = response ? read_json_response(*response) : std::unexpected(std::move(response.error()));
    // Checked before the error, since a cancel can make the preflight fail; the caller then gets
    // success and not the error of an abandoned request.
    if (cancel_requested(*control)) return {};
    if (!profile) return std::unexpected(std::move(profile.error()));
    auto target = dictation_target(api);
    if (!target) return std::unexpected(std::move(target.error()));
    return open_dictation(*target, events, builder, control, settings);
}

}  // namespace sormavine
