/*
 * Reads a version text as a list of numbers and compares two such lists from the left, so
 * separators and leading zeros make no difference once both hold numbers. The first differing
 * position decides.
 */
#include "schema/schema_version.h"

#include <algorithm>
#include <limits>

namespace sormavine::schema {

std::vector<std::uint64_t> version_numbers(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < version.size()) {
        if (version[i] < '0' || version[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t number = 0;
        bool overflow = false;
        for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(version[i] - '0');
            // Tested before multiplying, since the product would wrap. After an overflow the loop
            // still runs to the end of the digits, so their tail is not read as another number.
            if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            if (!overflow) number = number * 10 + digit;
        }
        if (!overflow) numbers.push_back(number);
    }
    return numbers;
}

bool version_not_older(std::string_view fetched, std::string_view embedded) {
    const auto ours = version_numbers(fetched);
    const auto baseline = version_numbers(embedded);
    if (ours.empty() || baseline.empty()) return fetched == embedded;
    const std::size_t length = std::max(ours.size(), baseline.size());
    for (std::size_t i = 0; i < length; ++i) {
        // "2026-09-03" against "2026-09-03.1" compares 0 with 1 in the fourth place and counts as
        // older.
        const std::uint64_t a = i < ours.size() ? ours[i] : 0;
        const std::uint64_t b = i < baseline.size() ? baseline[i] : 0;
        if (a != b) return a > b;
    }
    return true;
}

}  // namespace sormavine::schema
