#pragma once
// Exam and sample files picked and prepared in memory, kept until discarded.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/uuid.h"

namespace sormavine {

struct StagedFile {
    std::vector<std::uint8_t> bytes;
    std::string file_name;
    std::string mime;  // "image/jpeg" or "application/pdf"
};

struct StagedFiles {
    std::mutex mutex;
    std::unordered_map<Uuid, StagedFile, UuidHash> files;
};

}  // namespace sormavine
