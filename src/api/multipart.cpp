/*
 * Builds a multipart/form-data body in one string from staged files and an optional text part.
 * build_multipart first puts each MIME type through is_media_type, then draws random boundaries
 * until one occurs in neither the file bytes nor the text value, and only then writes the parts.
 * The check comes before any output because the type goes into its part header as it stands, while
 * part and file names pass through quote_parameter.
 */
#include "api/multipart.h"

#include <random>

namespace sormavine {

namespace {

constexpr ErrorKind kInvalidFile{"invalid_file", "O arquivo preparado é inválido."};

// The token characters of HTTP header syntax. Separators such as the slash, semicolon, equals
// sign, quote and space are left out, so a scan stops at them.
bool is_tchar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
        case '.': case '^': case '_': case '`': case '|': case '~': return true;
        default: return false;
    }
}

// Leaves the caller's position alone, so the caller adds the result itself; 0 means that no token
// starts here. For "image/png" from 0 it gives 5.
std::size_t token_length(std::string_view text, std::size_t pos) {
    std::size_t start = pos;
    while (pos < text.size() && is_tchar(text[pos])) ++pos;
    return pos - start;
}

void skip_spaces(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

// Quotes and line breaks in a header parameter, escaped as browsers do.
std::string quote_parameter(std::string_view text) {
    std::string out;
    // A raw quote would end the parameter early, and a raw line break would end the header line.
    for (char c : text) {
        switch (c) {
            case '"': out += "%22"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string random_boundary() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device device;
    std::string out = "----sormavine";
    // Four bits of each draw pick one digit. The boundary has 13 + 32 = 45 characters, within the
    // 70 that multipart allows.
    for (int i = 0; i < 32; ++i) out.push_back(kHex[device() & 0x0F]);
    return out;
}

}  // namespace

bool is_media_type(std::string_view text) {
    std::size_t pos = 0;
    std::size_t n = token_length(text, pos);
    if (n == 0) return false;
    pos += n;
    if (pos >= text.size() || text[pos] != '/') return false;
    ++pos;
    n = token_length(text, pos);
    if (n == 0) return false;
    pos += n;
    // One parameter per round. The text may end only after a complete type or parameter:
    // "text/plain; charset=utf-8" passes, "text/plain;" fails because a name must follow the
    // semicolon.
    for (;;) {
        skip_spaces(text, pos);
        if (pos == text.size()) return true;
        if (text[pos] != ';') return false;
        ++pos;
        skip_spaces(text, pos);
        n = token_length(text, pos);
        if (n == 0) return false;
        pos += n;
        if (pos >= text.size() || text[pos] != '=') return false;
        ++pos;
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                char c = text[pos];
                // The backslash takes the next character with it, so an escaped quote does not
                // close the value.
                if (c == '\\' && pos + 1 < text.size()) {
                    pos += 2;
                    continue;
                }
                if (c == '"') {
                    closed = true;
                    ++pos;
                    break;
                }
                if (c == '\r' || c == '\n') return false;
                ++pos;
            }
            if (!closed) return false;
        } else {
            n = token_length(text, pos);
            if (n == 0) return false;
            pos += n;
        }
    }
}

Result<MultipartBody> build_multipart(std::span<const StagedFile> files, const TextPart& text,
                                      std::string_view file_part) {
    for (const auto& file : files) {
        if (!is_media_type(file.mime)) return fail(kInvalidFile);
    }
    auto contains = [](std::string_view haystack, std::string_view needle) {
        return haystack.find(needle) != std::string_view::npos;
    };
    std::string boundary;
    for (;;) {
        boundary = random_boundary();
        bool clash = contains(text.value, boundary);
        for (const auto& file : files) {
            std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
            clash = clash || contains(bytes, boundary);
        }
        if (!clash) break;
    }

    MultipartBody out;
    // Announced without the two leading dashes that each delimiter line adds.
    out.content_type = "multipart/form-data; boundary=" + boundary;
    std::size_t total = 0;
    // 256 is a rough allowance for a part's delimiter and headers; a low estimate costs only a
    // reallocation.
    for (const auto& file : files) total += file.bytes.size() + file.file_name.size() + 256;
    out.body.reserve(total + text.value.size() + 256);
    for (const auto& file : files) {
        out.body += "--" + boundary + "\r\n";
        out.body += "Content-Disposition: form-data; name=\"" + quote_parameter(file_part) + "\"; filename=\"" + quote_parameter(file.file_name) + "\"\r\n";
        out.body += "Content-Type: " + file.mime + "\r\n\r\n";
        out.body.append(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
        // This line break belongs to the next delimiter, not to the file's content.
        out.body += "\r\n";
    }
    if (!text.name.empty()) {
        out.body += "--" + boundary + "\r\n";
        out.body += "Content-Disposition: form-data; name=\"" + quote_parameter(text.name) + "\"\r\n\r\n";
        out.body += text.value;
        out.body += "\r\n";
    }
    // The two trailing dashes end the body; without files and a text name this line is all of it.
    out.body += "--" + boundary + "--\r\n";
    return out;
}

}  // namespace sormavine
