#pragma once
// A report PDF as read from the service, before it enters the store.
#include <cstdint>
#include <optional>
#include <vector>

#include "util/uuid.h"

namespace sormavine {

struct PdfDownload {
    Uuid report_id;
    std::optional<std::int64_t> charged_cents;
    std::optional<std::int64_t> balance_cents;
    // The whole document, beginning with "%PDF-".
    std::vector<std::uint8_t> bytes;
};

}  // namespace sormavine
