/*
 * Builds a case-insensitive glob from an extension, one bracket pair per letter.
 */
#include "files/dialog_presenter.h"

#include <glib.h>

namespace sormavine {

std::string extension_glob(std::string_view extension) {
    std::string glob = "*.";
    for (char c : extension) {
        char lower = g_ascii_tolower(c);
        char upper = g_ascii_toupper(c);
        // Characters without case stay bare: "mp3" gives "*.[mM][pP]3".
        if (lower == upper) {
            glob += c;
        } else {
            glob += '[';
            glob += lower;
            glob += upper;
            glob += ']';
        }
    }
    return glob;
}

}  // namespace sormavine
