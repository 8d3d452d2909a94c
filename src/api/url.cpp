/*
 * Parses, normalises and builds the URLs of the API client. parse_absolute_url cleans the text,
 * splits off scheme and authority, has parse_host check the host and lets set_path_query_fragment
 * fill in the rest. resolve_below uses the same helpers for a relative reference and then compares
 * the finished result with the base, so dot segments and odd slashes are already resolved when the
 * check is made. path_segment and form_urlencode encode single pieces of text and depend on none
 * of this. Nothing is shared between calls.
 */
#include "api/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "error/messages.h"

namespace sormavine {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere
// go: what a URL parser does before it starts.
std::string clean_input(std::string_view text) {
    // Both trimming loops compare unsigned bytes. As a signed char, a UTF-8 byte of 0x80 or more
    // would be negative, count as a control character and be trimmed away.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (char c : text.substr(begin, end - begin)) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

enum class EncodeSet { Path, Query, Fragment };

// "%" is in none of the sets, so an escape that is already there stays as it is: "%20" does not
// become "%2520". This lets an encoded base path pass through normalize_path again without
// changing.
bool needs_encoding(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (c) {
        case ' ': case '"': case '<': case '>': return true;
        case '`': return true;
        case '#': return set != EncodeSet::Fragment;
        case '\'': return set == EncodeSet::Query;
        case '?': case '{': case '}': return set == EncodeSet::Path;
        default: return false;
    }
}

void append_hex(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    // High half first, then low: byte 0xE9 becomes "%E9".
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (needs_encoding(c, set)) {
            append_hex(out, c);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// The escaped spelling counts as a dot too, in either case of the "e"; otherwise "%2e" would stay
// in the path as an ordinary segment.
bool is_single_dot(std::string_view segment) {
    return segment == "." || to_lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
    auto s = to_lower(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// `path` begins with "/"; backslashes already turned into slashes.
std::string normalize_path(std::string_view path) {
    // Kept segments are stacked and ".." takes the last one off. For "/a/b/../c/." the stack goes
    // [a], [a, b], [a], [a, c], and the final "." adds an empty segment, which gives "/a/c/".
    std::vector<std::string> out;
    std::size_t pos = 1;
    for (;;) {
        std::size_t next = path.find('/', pos);
        bool last = next == std::string_view::npos;
        std::string_view segment = path.substr(pos, last ? std::string_view::npos : next - pos);
        if (is_double_dot(segment)) {
            // At the root there is nothing to take off, so "/../x" becomes "/x".
            if (!out.empty()) out.pop_back();
            // A dot segment at the end names a directory; the empty segment keeps the closing
            // slash.
            if (last) out.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) out.emplace_back();
        } else {
            out.emplace_back(segment);
        }
        if (last) break;
        pos = next + 1;
    }
    std::string joined;
    for (const auto& segment : out) {
        joined.push_back('/');
        joined += segment;
    }
    if (joined.empty()) joined = "/";
    return percent_encode(joined, EncodeSet::Path);
}

bool is_forbidden_host_char(unsigned char c) {
    // Non-ASCII bytes are refused here, and "%" below, so a host is never decoded or converted,
    // only lower-cased.
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
        case '[': case '\\': case ']': case '^': case '|': return true;
        default: return false;
    }
}

// Dotted-decimal IPv4 in its one canonical form; other numeric spellings
// (octal, hex, fewer parts) are refused rather than reinterpreted.
bool is_canonical_ipv4(std::string_view host) {
    int parts = 0;
    std::size_t pos = 0;
    // The "<=" gives a host with a final dot one more round with an empty part, which is refused.
    // With "<", "1.2.3.4." would leave the loop with four parts and be accepted.
    while (pos <= host.size()) {
        std::size_t dot = host.find('.', pos);
        std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // At most three digits, and nothing but digits, get past this line, so stoi below can
        // neither throw nor overflow.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit)) return false;
        if (part.size() > 1 && part[0] == '0') return false;
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return parts == 4;
}

// Tells whether a host has to be an IPv4 address: its last label is all digits or starts with
// "0x". One final dot is ignored, so "127.1", "127.0.0.1." and "a.0x1" all count, and parse_host
// then refuses them as not canonical.
bool ends_in_number(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    auto dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), is_digit)) return true;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

std::optional<std::string> parse_host(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '[') {
        if (text.back() != ']') return std::nullopt;
        std::string inner(text.substr(1, text.size() - 2));
        in6_addr addr{};
        // Going to binary and back gives one spelling per address: "[0:0:0:0:0:0:0:1]" becomes
        // "[::1]", the form that is_loopback_host and origin comparisons rely on.
        if (inet_pton(AF_INET6, inner.c_str(), &addr) != 1) return std::nullopt;
        char buffer[INET6_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET6, &addr, buffer, sizeof buffer)) return std::nullopt;
        return "[" + std::string(buffer) + "]";
    }
    for (char c : text) {
        if (is_forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::string host = to_lower(text);
    if (ends_in_number(host) && !is_canonical_ipv4(host)) return std::nullopt;
    return host;
}

// True when the text starts with a letter and only scheme characters come before the first ":".
// "a/b:c" stops at the slash and has no scheme. `colon` is written only on success.
bool scheme_prefix(std::string_view text, std::size_t& colon) {
    if (text.empty() || !is_alpha(text[0])) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') {
            colon = i;
            return true;
        }
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::uint16_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Splits "path?query#fragment" and fills the URL's path, query and fragment.
void set_path_query_fragment(Url& url, std::string_view rest, std::string_view base_dir) {
    // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to
    // the fragment.
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = percent_encode(rest.substr(question + 1), EncodeSet::Query);
        rest = rest.substr(0, question);
    }
    std::string path(rest);
    std::replace(path.begin(), path.end(), '\\', '/');
    // A path without a leading slash is appended to `base_dir`. An empty one thus yields
    // `base_dir` itself, which is how "?x=1" keeps the whole base path.
    if (path.empty() || path.front() != '/') path = std::string(base_dir) + path;
    url.path = normalize_path(path);
}

}  // namespace

std::string Url::origin() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::string Url::serialize() const {
    std::string out = origin() + path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<Url> parse_absolute_url(std::string_view raw) {
    std::string text = clean_input(raw);
    std::size_t colon = 0;
    if (!scheme_prefix(text, colon)) return std::nullopt;
    Url url;
    url.scheme = to_lower(std::string_view(text).substr(0, colon));
    std::string_view rest = std::string_view(text).substr(colon + 1);
    if (url.scheme != "http" && url.scheme != "https") {
        // Only its scheme matters to the caller, which refuses it.
        url.path = std::string(rest);
        return url;
    }
    auto is_slash = [](char c) { return c == '/' || c == '\\'; };
    if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return std::nullopt;
    rest.remove_prefix(2);
    std::size_t end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host_text = authority;
    std::string_view port_text;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host_text = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            has_port = true;
            port_text = after.substr(1);
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        // The split is at the last colon. In "a:b:1" the host text is "a:b", which parse_host
        // refuses for its colon.
        host_text = authority.substr(0, c);
        has_port = true;
        port_text = authority.substr(c + 1);
    }
    auto host = parse_host(host_text);
    if (!host) return std::nullopt;
    url.host = *host;
    if (has_port && !port_text.empty()) {
        // Five digits at most keep stol within range; the limit of 65535 is checked afterwards.
        if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(), is_digit)) return std::nullopt;
        long value = std::stol(std::string(port_text));
        if (value > 65535) return std::nullopt;
        if (value != default_port(url.scheme)) url.port = static_cast<std::uint16_t>(value);
    }
    set_path_query_fragment(url, rest, "/");
    return url;
}

// Compares exactly, so it expects a host as parse_host returns it: lower case, with IPv6 shortened
// and in brackets.
bool is_loopback_host(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::optional<Url> resolve_below(const Url& base, std::string_view relative_raw) {
    std::string relative = clean_input(relative_raw);
    std::optional<Url> resolved;
    std::size_t colon = 0;
    if (scheme_prefix(relative, colon)) {
        resolved = parse_absolute_url(relative);
    } else if (relative.size() >= 2 && (relative[0] == '/' || relative[0] == '\\') &&
               (relative[1] == '/' || relative[1] == '\\')) {
        // A reference that starts with two slashes brings its own authority and borrows only the
        // scheme. It can still pass if that authority matches the base.
        resolved = parse_absolute_url(base.scheme + ":" + relative);
    } else {
        Url url = base;
        url.query.reset();
        url.fragment.reset();
        std::string_view base_dir = std::string_view(base.path).substr(0, base.path.rfind('/') + 1);
        // A fragment alone keeps the base's path and query; the other relative forms drop the base
        // query.
        if (!relative.empty() && relative.front() == '#') {
            url.query = base.query;
            url.fragment = percent_encode(std::string_view(relative).substr(1), EncodeSet::Fragment);
        } else {
            set_path_query_fragment(url, relative, relative.empty() || relative.front() == '?' ? std::string_view(base.path) : base_dir);
        }
        resolved = std::move(url);
    }
    if (!resolved || resolved->origin() != base.origin()) return std::nullopt;
    // The base path's final slash makes this a test on whole segments: "/v1/" is no prefix of
    // "/v10/x".
    if (resolved->path.compare(0, base.path.size(), base.path) != 0) return std::nullopt;
    return resolved;
}

Result<std::string> path_segment(std::string_view text) {
    if (text.empty() || text == "." || text == "..") {
        return fail(errors::kInvalidRequest);
    }
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (is_alpha(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out.push_back(ch);
        } else {
            // "/" becomes "%2F" and cannot start a new segment. "%" becomes "%25", so the text
            // "%2e" turns into "%252e" and is not taken for a dot later. Other text is escaped
            // byte by byte: "é" in UTF-8 gives "%C3%A9".
            append_hex(out, c);
        }
    }
    return out;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto encode = [](std::string& out, std::string_view text) {
        for (char ch : text) {
            auto c = static_cast<unsigned char>(ch);
            if (is_alpha(ch) || is_digit(ch) || ch == '*' || ch == '-' || ch == '.' || ch == '_') {
                out.push_back(ch);
            } else if (ch == ' ') {
                out.push_back('+');
            } else {
                append_hex(out, c);
            }
        }
    };
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Each pair writes at least "=", so `out` is empty only before the first one. The pair ("a
        // b", "1&2") comes out as "a+b=1%262".
        if (!out.empty()) out.push_back('&');
        encode(out, key);
        out.push_back('=');
        encode(out, value);
    }
    return out;
}

}  // namespace sormavine
