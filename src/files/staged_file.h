#pragma once
// Exam and sample files picked and prepared in memory, kept until discarded.
#include <cstdint>
#include <string>
#include <vector>

#include "files/staging.h"

namespace sormavine {

struct StagedFile {
    std::vector<std::uint8_t> bytes;
    std::string file_name;
    std::string mime;  // "image/jpeg" or "application/pdf"
};

using StagedFiles = Staging<StagedFile>;

}  // namespace sormavine
