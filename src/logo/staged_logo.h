#pragma once
// Clinic logos prepared by a pick and waiting for their upload.
#include <cstdint>
#include <string>
#include <vector>

#include "files/staging.h"

namespace sormavine {

struct StagedLogo {
    std::vector<std::uint8_t> bytes;
    std::string file_name;  // "logo.jpg" or "logo.png"
    std::string mime_type;  // "image/jpeg" or "image/png"
};

// One logo at a time: a new pick replaces the last.
using StagedLogos = Staging<StagedLogo>;

}  // namespace sormavine
