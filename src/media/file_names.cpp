/*
 * Works on names as plain text, without touching the file system. One function picks the last
 * meaningful component of a path, the other swaps a name's extension for the JPEG one.
 */
#include "media/file_names.h"

#include "util/text.h"
#include "util/utf8_lossy.h"

namespace sormavine::media {

std::optional<std::string> picked_file_name(const std::filesystem::path& path) {
    std::string_view text = path.native();
    // Empty and "." components do not name anything.
    std::string_view last;
    std::size_t pos = 0;
    // "scans/a.png/./" gives "a.png". The <= lets pos reach the end once; the next step moves past
    // it and ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(pos, end - pos);
        if (!part.empty() && part != ".") last = part;
        pos = end + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    return utf8_lossy(last);
}

std::string staged_file_name(std::string_view picked_name) {
    // Without a dot, rfind returns npos and min keeps the whole name. "scan.v2.png" becomes
    // "scan.v2.jpg"; ".png" leaves nothing and becomes "exame.jpg".
    std::string_view stem = picked_name.substr(0, std::min(picked_name.rfind('.'), picked_name.size()));
    stem = trim_unicode_whitespace(stem);
    while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);
    while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
    std::string name(stem.empty() ? std::string_view("exame") : stem);
    name += ".jpg";
    return name;
}

}  // namespace sormavine::media
