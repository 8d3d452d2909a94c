#pragma once
// Clinic logos prepared by a pick and waiting for their upload.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/uuid.h"

namespace sormavine {

struct StagedLogo {
    std::vector<std::uint8_t> bytes;
    std::string file_name;  // "logo.jpg" or "logo.png"
    std::string mime_type;  // "image/jpeg" or "image/png"
};

struct StagedLogos {
    std::mutex mutex;
    std::unordered_map<Uuid, StagedLogo, UuidHash> logos;
};

}  // namespace sormavine
