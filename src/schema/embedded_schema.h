#pragma once
// The report schema document built into the executable: the fallback that the
// schema command serves when the service's copy is missing, refused or older,
// and the baseline a fetched copy must reach.
#include <string_view>

namespace sormavine::schema {

// The document's UTF-8 JSON text, unchanged; valid for the life of the process.
std::string_view embedded_report_schema();

}  // namespace sormavine::schema
