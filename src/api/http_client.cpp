/*
 * Sends HTTP requests through libcurl on the caller's thread. HttpClient::send builds a fresh easy
 * handle for each hop, follows redirects itself, and may return once the final headers are in,
 * with the body transfer still alive inside the response. read_body then resumes that transfer
 * through finish and hands out the collected bytes. The curl callbacks write into one Transfer,
 * which SingleTransfer::run watches for idle time and abandonment. Name lookups and TLS sessions
 * are shared through Shared, which an unfinished response keeps alive.
 */
#include "api/http_client.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "api/url.h"
#include "error/messages.h"
#include "util/c_ptr.h"

namespace sormavine {

namespace {

using Clock = std::chrono::steady_clock;

// Hops count from 0, so ten redirects are followed, eleven requests in all, and one more redirect
// is an error.
constexpr int kMaxRedirects = 10;

std::unexpected<CommandError> network_error() { return fail(errors::kNetworkError); }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a signed char above 0x7F would
        // give.
        auto la = static_cast<unsigned char>(a[i]);
        auto lb = static_cast<unsigned char>(b[i]);
        if (std::tolower(la) != std::tolower(lb)) return false;
    }
    return true;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // curl hands over header lines with their line ending, so the blank line that closes a header
    // block becomes empty here, which on_header relies on.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// A header line broken by a control character would let a value (a token
// from the service, a name from the page) add headers of its own.
bool is_header_safe(std::string_view text) {
    // The length is given because the set contains a NUL: built from the bare literal, the view
    // would stop before it and NUL would go unnoticed.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

using EasyHandle = CPtr<CURL, curl_easy_cleanup>;
using HeaderList = CPtr<curl_slist, curl_slist_free_all>;

// What the callbacks of one attempt collect.
struct Transfer {
    CURL* easy = nullptr;
    // Applies to 2xx replies; on_body holds other statuses to kErrorBodyCap.
    std::size_t success_cap = 0;
    std::chrono::milliseconds read_idle{};
    // Asked on each turn of SingleTransfer::run, also when finish reads the body after send has
    // returned, so whatever it captures must live as long as the unread response.
    std::function<bool()> abandoned;
    // Start of the current quiet period. The callbacks move it forward when data arrives, and send
    // and finish reset it just before they start to wait.
    Clock::time_point last_activity = Clock::now();
    // The byte counts on_progress saw last, kept to tell real movement from a routine call.
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;

    long line_status = 0;  // status of the header block being received
    // Set only by the blank line after a status of 200 or more, so an interim reply never counts
    // as the answer.
    bool headers_done = false;
    std::vector<HttpHeader> headers;
    std::string body;
    // Why a callback stopped the transfer. curl itself only reports that a callback refused data,
    // so the reason has to travel here.
    std::optional<BodyFailure> body_failure;
};

// Drives one easy handle on the calling thread, so that the wait between
// reads is measured by our own clock rather than curl's once-a-second
// progress calls.
class SingleTransfer {
public:
    explicit SingleTransfer(CURL* easy) : easy_(easy), multi_(curl_multi_init()) {
        // A failure is remembered in added_ and comes out of run as CURLE_FAILED_INIT.
        if (multi_ && curl_multi_add_handle(multi_, easy_) == CURLM_OK) added_ = true;
    }
    ~SingleTransfer() {
        // The easy handle belongs to PendingBody; it is only detached here, and that must happen
        // before the multi handle is cleaned up.
        if (added_) curl_multi_remove_handle(multi_, easy_);
        if (multi_) curl_multi_cleanup(multi_);
    }
    // A copy would detach and clean up the same handles a second time.
    SingleTransfer(const SingleTransfer&) = delete;
    SingleTransfer& operator=(const SingleTransfer&) = delete;

    // The transfer's result once it has ended, or nothing when it was left
    // paused because a final header block has arrived and `stop_at_headers`
    // asked for that. CURLE_OPERATION_TIMEDOUT when nothing moved for the
    // transfer's idle limit.
    std::optional<CURLcode> run(Transfer& t, bool stop_at_headers) {
        // Once run has given a result it must not be called again: the completion message has been
        // consumed, and a second call would report CURLE_FAILED_INIT. After an empty return,
        // another call picks the transfer up where it stopped.
        if (!added_) return CURLE_FAILED_INIT;
        for (;;) {
            if (t.abandoned && t.abandoned()) return CURLE_ABORTED_BY_CALLBACK;
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) return CURLE_FAILED_INIT;
            // Tested before the pause below, so a short reply that arrives whole in one step
            // yields its result at once and leaves nothing pending.
            if (running == 0) break;
            // Body bytes that came along with the headers are already in t.body and stay there for
            // the next run.
            if (stop_at_headers && t.headers_done) return std::nullopt;
            auto quiet = Clock::now() - t.last_activity;
            if (quiet >= t.read_idle) return CURLE_OPERATION_TIMEDOUT;
            // The cast drops fractions, so with 0.4 ms left the wait would be 0 and the loop would
            // spin; the extra millisecond prevents that. With a limit of 30000 ms and 29900 ms of
            // quiet, the wait is 101 ms.
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(t.read_idle - quiet) +
                        std::chrono::milliseconds(1);
            // Short waits bound how late an abandonment is noticed while the network is silent.
            if (wait > std::chrono::milliseconds(250)) wait = std::chrono::milliseconds(250);
            if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
                return CURLE_FAILED_INIT;
            }
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) return message->data.result;
        }
        // The transfer stopped running but left no completion message for this handle, which is
        // treated as a failure.
        return CURLE_FAILED_INIT;
    }

private:
    CURL* easy_;
    CURLM* multi_;
    bool added_ = false;
};

// Whether a Content-Length header announces more than `cap` bytes; a
// malformed one is left to the body's own cap.
bool announces_more_than(const std::vector<HttpHeader>& headers, std::size_t cap) {
    // The first Content-Length found decides; later ones are not looked at.
    for (const auto& header : headers) {
        if (!iequals(header.name, "Content-Length")) continue;
        const std::string& value = header.value;
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
        // More digits than any cap can have is more than the cap.
        if (value.size() > 19) return true;
        // At most 19 digits remain, and 9999999999999999999 still fits in 64 unsigned bits, so
        // stoull cannot overflow.
        return std::stoull(value) > cap;
    }
    return false;
}

// curl calls this once per header line. Returning anything but the line's size makes curl abort
// the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->last_activity = Clock::now();
    try {
        if (line.starts_with("HTTP/")) {
            // A new header block: an interim 1xx reply is followed by the real one.
            t->headers.clear();
            t->headers_done = false;
            // In "HTTP/1.1 200 OK" the space is at index 8, and the three characters after it give
            // 200. A line without a space gives 0, which never completes a header block.
            auto space = line.find(' ');
            t->line_status =
                space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
            return line.size();
        }
        std::string_view content = trim_spaces(line);
        if (content.empty()) {
            if (t->line_status >= 200) t->headers_done = true;
            // A success that announces more than the caller accepts is
            // refused before any of its body is read.
            if (t->line_status >= 200 && t->line_status <= 299 && announces_more_than(t->headers, t->success_cap)) {
                // headers_done is already set, so send still returns the status and headers, and
                // read_body then reports TooLarge.
                t->body_failure = BodyFailure::TooLarge;
                return 0;
            }
            return line.size();
        }
        // Split at the first colon only, so a value such as a URL keeps its own. A line without a
        // colon is skipped.
        auto colon = content.find(':');
        if (colon != std::string_view::npos) {
            t->headers.push_back({std::string(trim_spaces(content.substr(0, colon))),
                                  std::string(trim_spaces(content.substr(colon + 1)))});
        }
    } catch (...) {
        // An exception must not unwind through curl's C code, so a failed allocation becomes an
        // abort.
        return 0;
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    t->last_activity = Clock::now();
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    std::size_t cap = (status >= 200 && status <= 299) ? t->success_cap : kErrorBodyCap;
    // The first test keeps the unsigned subtraction from wrapping around. With a cap of 100 and 90
    // bytes held, 10 more are accepted and 11 are refused whole.
    if (t->body.size() > cap || n > cap - t->body.size()) {
        t->body_failure = BodyFailure::TooLarge;
        return 0;
    }
    try {
        t->body.append(data, n);
    } catch (...) {
        // Running out of memory is reported as a body too large to hold.
        t->body_failure = BodyFailure::TooLarge;
        return 0;
    }
    return n;
}

// curl also calls this when nothing has moved, so only a changed count is taken as activity.
// Upload counts as well, which keeps a long upload from looking idle while the service is silent.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    auto now = Clock::now();
    if (down != t->last_down || up != t->last_up) {
        t->last_down = down;
        t->last_up = up;
        t->last_activity = now;
        return 0;
    }
    // A nonzero return makes curl abort the transfer.
    return now - t->last_activity > t->read_idle ? 1 : 0;
}

}  // namespace

std::string_view method_name(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Delete: return "DELETE";
    }
    // Reached only by a value outside the enumeration.
    return "GET";
}

// The live transfer of a reply whose body has not been read. Members go in
// reverse order: the multi handle lets go of the easy handle before that is
// cleaned up, and the share outlives both.
struct HttpResponse::PendingBody {
    // Keeps the curl share and its mutexes alive even if the HttpClient is destroyed before the
    // body is read.
    std::shared_ptr<void> share;
    // curl keeps a pointer to this list rather than a copy, so it must last as long as the
    // transfer.
    HeaderList request_headers;
    EasyHandle easy;
    // Held on the heap because curl's callbacks keep its address.
    std::unique_ptr<Transfer> transfer;
    std::unique_ptr<SingleTransfer> driver;
};

HttpResponse::HttpResponse(std::uint16_t status, std::vector<HttpHeader> headers, std::string body,
                           std::optional<BodyFailure> failure)
    : status_(status), headers_(std::move(headers)), body_(std::move(body)), failure_(failure) {}

// Takes over a transfer paused after its headers. Destroying the response unread closes that
// transfer.
HttpResponse::HttpResponse(std::uint16_t status, std::vector<HttpHeader> headers, std::shared_ptr<PendingBody> pending)
    : status_(status), headers_(std::move(headers)), pending_(std::move(pending)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

// Names match without regard to case and the first match wins. The view points into this response.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers_) {
        if (iequals(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

void HttpResponse::finish() const {
    if (!pending_) return;
    // Taken out of the member first, so the transfer is driven at most once and its handles are
    // freed on return, even when something throws.
    auto pending = std::move(pending_);
    Transfer& t = *pending->transfer;
    // The wait before this read is the caller's, not the server's.
    t.last_activity = Clock::now();
    CURLcode rc = pending->driver->run(t, false).value_or(CURLE_FAILED_INIT);
    body_ = std::move(t.body);
    // The partial body is kept, but read_body refuses to return it once failure_ is set.
    if (rc != CURLE_OK) failure_ = t.body_failure.value_or(BodyFailure::Transport);
}

std::expected<std::string_view, BodyFailure> HttpResponse::read_body(std::size_t cap) const {
    try {
        finish();
    } catch (...) {
        // The transfer is already gone at this point, so the failure is recorded and later calls
        // give the same answer.
        failure_ = BodyFailure::Transport;
    }
    if (failure_) return std::unexpected(*failure_);
    // This cap is checked on top of the one set for the transfer. It leaves failure_ alone, so a
    // later call with a larger cap can still succeed. The returned view lives in this response.
    if (body_.size() > cap) return std::unexpected(BodyFailure::TooLarge);
    return std::string_view(body_);
}

struct HttpClient::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, since requests on different threads use the same
    // share.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    ~Shared() {
        // Runs before the mutexes are destroyed, so curl can still lock through them while it
        // cleans up.
        if (share) curl_share_cleanup(share);
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        // The access mode is not used: readers take the same exclusive lock as writers.
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

HttpClient::HttpClient(HttpSettings settings, std::shared_ptr<Shared> shared)
    : settings_(std::move(settings)), shared_(std::move(shared)) {}

HttpClient::~HttpClient() = default;

namespace {

// libcurl and its TLS library are set up on the first request rather than at
// start-up: most sessions begin at the sign-in screen, and OpenSSL's set-up
// alone costs a couple of megabytes of resident memory.
bool curl_ready() {
    static std::once_flag once;
    static CURLcode global = CURLE_OK;
    // Threads arriving together wait for the one set-up. Its result is kept, so a failure is not
    // tried again.
    std::call_once(once, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return global == CURLE_OK;
}

}  // namespace

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpSettings settings) {
    // curl keeps this object's address as user data for the lock callbacks. It lives on the heap,
    // so moving the pointer into the client leaves that address valid.
    auto shared = std::make_shared<Shared>();
    shared->share = curl_share_init();
    if (!shared->share) return network_error();
    // Name lookups and TLS sessions are shared between requests; each
    // request still has its own handle and connection.
    bool ok = curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, &Shared::lock) == CURLSHE_OK &&
              curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock) == CURLSHE_OK &&
              curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get()) == CURLSHE_OK &&
              curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
              curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!ok) return network_error();
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(settings), std::move(shared)));
}

// Failures before a final header block, refused redirects and exceptions all become the network
// error. Once final headers are in, any other status is returned as a response, and later trouble
// shows only in read_body.
Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    try {
        if (!is_header_safe(request.content_type)) return network_error();
        for (const auto& header : request.headers) {
            if (!is_header_safe(header.name) || !is_header_safe(header.value)) return network_error();
        }
        // One deadline covers all hops: with a limit of 60 s and a first hop of 20 s, the next
        // request gets 40 s.
        const auto deadline = Clock::now() + request.total_limit.value_or(settings_.limits.total);
        HttpMethod method = request.method;
        std::string url = request.url;
        std::vector<HttpHeader> request_headers = request.headers;
        const std::optional<std::string> no_body;
        // A pointer, so that a redirect can switch to no body without copying or changing the
        // request.
        const std::optional<std::string>* body = &request.body;

        for (int hop = 0;; ++hop) {
            auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Zero must not get past here, because curl reads a timeout of 0 as no limit.
            if (remaining.count() <= 0) return network_error();

            auto pending = std::make_shared<HttpResponse::PendingBody>();
            pending->share = shared_;
            if (!curl_ready()) return network_error();
            pending->easy.reset(curl_easy_init());
            if (!pending->easy) return network_error();
            CURL* h = pending->easy.get();

            pending->transfer = std::make_unique<Transfer>();
            Transfer& transfer = *pending->transfer;
            transfer.easy = h;
            transfer.success_cap = request.body_cap;
            transfer.read_idle = settings_.limits.read_idle;
            transfer.abandoned = request.abandoned;

            curl_slist* raw_list = nullptr;
            auto add_header = [&](const std::string& line) {
                // A failed append leaves the existing list intact, so raw_list still owns the
                // lines added so far.
                curl_slist* next = curl_slist_append(raw_list, line.c_str());
                if (!next) return false;
                raw_list = next;
                return true;
            };
            bool headers_ok = true;
            for (const auto& header : request_headers) {
                // A caller's Content-Type is left out when no body goes with it, as after a
                // redirect that turned a POST into a GET.
                if (body->has_value() || !iequals(header.name, "Content-Type")) {
                    headers_ok = headers_ok && add_header(header.name + ": " + header.value);
                }
            }
            if (body->has_value() && !request.content_type.empty()) {
                headers_ok = headers_ok && add_header("Content-Type: " + request.content_type);
            } else if (!body->has_value()) {
                // A POST without a body would otherwise go out as a form.
                headers_ok = headers_ok && add_header("Content-Type:");
            }
            // No "100-continue" round trip before a body.
            headers_ok = headers_ok && add_header("Expect:");
            // Handed over before the check, so that a partly built list is freed on the error path
            // too.
            pending->request_headers.reset(raw_list);
            if (!headers_ok) return network_error();

            // Redirects are switched off in curl because the rules for scheme, origin and token
            // are applied below. Signals are off because requests may run on several threads.
            // on_progress is only called when NOPROGRESS is 0. The timeout is what is left for
            // this hop and goes on counting while a returned response waits to be read.
            bool ok =
                curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_VERBOSE, 0L) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_USERAGENT, settings_.user_agent.c_str()) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.limits.connect.count())) ==
                    CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count())) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_SHARE, shared_->share) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_HTTPHEADER, pending->request_headers.get()) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK &&
                curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
            if (!ok) return network_error();

            const std::string& payload = body->has_value() ? **body : std::string();
            switch (method) {
                case HttpMethod::Get: ok = curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK; break;
                case HttpMethod::Post: ok = curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK; break;
                case HttpMethod::Put:
                case HttpMethod::Delete:
                    // curl copies this string, so a temporary is enough; it is built because a
                    // string_view does not promise a terminating NUL.
                    ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, std::string(method_name(method)).c_str()) ==
                         CURLE_OK;
                    break;
            }
            // A POST without a body still sets an empty payload: without one, curl would ask its
            // read callback for data.
            const bool sends_payload = method == HttpMethod::Post || body->has_value();
            if (ok && sends_payload) {
                // The explicit size lets the payload contain NUL bytes, which curl would otherwise
                // take as its end.
                ok = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) ==
                         CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data()) == CURLE_OK;
            }
            if (!ok) return network_error();

            pending->driver = std::make_unique<SingleTransfer>(h);
            // Time spent on set-up does not count as silence from the service.
            transfer.last_activity = Clock::now();
            std::optional<CURLcode> rc = pending->driver->run(transfer, true);
            // The payload is the caller's and lives only during this call: a
            // transfer still sending it is finished here, not paused.
            if (!rc && sends_payload) {
                curl_off_t uploaded = 0;
                // For example, a service may answer after 3000 bytes of a 5000-byte payload; the
                // rest is sent and the reply's body read before returning.
                if (curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded) != CURLE_OK ||
                    uploaded < static_cast<curl_off_t>(payload.size())) {
                    rc = pending->driver->run(transfer, false);
                }
            }
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            // Refused connections and timeouts before the reply end here. A failure after the
            // headers passes on, so its status is not lost.
            if (status < 100 || status > 999 || !transfer.headers_done) return network_error();

            bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
            char* location = nullptr;
            // curl gives the redirect target as an absolute URL, with a relative Location already
            // resolved. A redirect status without a target is returned like any other reply.
            if (redirect && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
                if (hop >= kMaxRedirects) return network_error();
                auto current = parse_absolute_url(url);
                auto target = parse_absolute_url(location);
                if (!current || !target) return network_error();
                // https is accepted for any host; http needs both the setting and a loopback host.
                bool scheme_ok =
                    target->scheme == "https" ||
                    (target->scheme == "http" && settings_.allow_http_redirects && is_loopback_host(target->host));
                if (!scheme_ok) return network_error();
                if (target->origin() != current->origin()) {
                    // Tested before the method changes, so even a 303, which would drop the body,
                    // is refused when it leads a secret-bearing request to another origin.
                    if (request.body_carries_secret) return network_error();
                    // The bearer token is for the service alone.
                    std::erase_if(request_headers,
                                  [](const HttpHeader& header) { return iequals(header.name, "Authorization"); });
                }
                // A POST answered with 301, 302 or 303 continues as a GET without a body. A PUT
                // changes only on 303, and 307 and 308 keep both method and body.
                if (status == 303 || ((status == 301 || status == 302) && method == HttpMethod::Post)) {
                    if (method != HttpMethod::Get) method = HttpMethod::Get;
                    body = &no_body;
                }
                // location points into the easy handle, which is freed when this hop ends, so the
                // URL is copied out first.
                url = target->serialize();
                continue;  // the redirect's own body is never read
            }

            // Copied rather than moved, because a paused transfer still uses its own list when it
            // resumes.
            std::vector<HttpHeader> headers = transfer.headers;
            if (!rc) return HttpResponse(static_cast<std::uint16_t>(status), std::move(headers), std::move(pending));
            std::optional<BodyFailure> failure;
            // A callback's own reason comes first; without one, the failure is counted as a
            // transport error.
            if (*rc != CURLE_OK) failure = transfer.body_failure.value_or(BodyFailure::Transport);
            return HttpResponse(static_cast<std::uint16_t>(status), std::move(headers), std::move(transfer.body),
                                failure);
        }
    } catch (...) {
        return network_error();
    }
}

}  // namespace sormavine
