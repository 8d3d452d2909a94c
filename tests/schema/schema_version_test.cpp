/*
 * Table tests that pin how a schema version string is read and ordered. version_numbers turns a
 * string into the values of its digit runs, and version_not_older judges a fetched version against
 * an embedded one. The second table builds on the digit rule of the first, so changing that rule
 * can break both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schema/schema_version.h"

namespace sormavine::schema {
namespace {

struct NumbersCase {
    std::string version;
    std::vector<std::uint64_t> numbers;
};

TEST(SchemaVersion, NumbersAreTheAsciiDigitRuns) {
    // A run too large for 64 bits is dropped, not clamped: 18446744073709551616-2 leaves {2}.
    // Leading zeros do not count towards that limit.
    const NumbersCase cases[] = {
        {"2026-09-03.7", {2026, 9, 3, 7}},
        {"r10", {10}},
        {"dev", {}},
        {"", {}},
        {"0007.000", {7, 0}},
        {"18446744073709551615", {18446744073709551615ULL}},
        {"99999999999999999999.1", {1}},
        {"18446744073709551616-2", {2}},
        {"000000000000000000000000000000042", {42}},
        // Arabic-Indic and full-width digits separate like any other character.
        {"1\u0663" "2\uff13" "4", {1, 2, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(version_numbers(c.version), c.numbers) << c.version;
}

struct OrderCase {
    std::string fetched;
    std::string embedded;
    bool not_older;
};

TEST(SchemaVersion, FetchedMayNotBeOlder) {
    // Numbers compare left to right, so .10 beats .7. If either side has no numbers, just
    // identical strings pass: Dev fails against dev.
    const OrderCase cases[] = {
        {"2026-09-03.7", "2026-09-03.7", true},
        {"2026-09-03.6", "2026-09-03.7", false},
        {"2026-09-04", "2026-09-03.7", true},
        {"2026-09-03.7.1", "2026-09-03.7", true},
        {"2026-09-03.7.0", "2026-09-03.7", true},
        {"2026-09-03", "2026-09-03.7", false},
        {"2026-9-3-7", "2026-09-03.7", true},
        {"2026-09-03.10", "2026-09-03.7", true},
        {"2027", "2026-12-31.99", true},
        {"dev", "dev", true},
        {"dev", "2026-09-03.7", false},
        {"2026-09-03.7", "dev", false},
        {"Dev", "dev", false},
        {"99999999999999999999.8", "7", true},
        {"99999999999999999999.6", "7", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_not_older(c.fetched, c.embedded), c.not_older) << c.fetched << " vs " << c.embedded;
    }
}

}  // namespace
}  // namespace sormavine::schema
