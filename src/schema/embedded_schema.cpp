#include "schema/embedded_schema.h"

#include <cstddef>

// Defined by the assembler file that src/schema/CMakeLists.txt generates.
extern "C" const char sormavine_report_schema_begin[];
extern "C" const char sormavine_report_schema_end[];

namespace sormavine::schema {

std::string_view embedded_report_schema() {
    return {sormavine_report_schema_begin,
            static_cast<std::size_t>(sormavine_report_schema_end - sormavine_report_schema_begin)};
}

}  // namespace sormavine::schema
