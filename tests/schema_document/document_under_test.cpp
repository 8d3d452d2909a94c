#include "document_under_test.h"

#include <fstream>
#include <iterator>

#include "schema/embedded_schema.h"

namespace sormavine::test {

const nlohmann::ordered_json& embedded_document() {
    static const nlohmann::ordered_json document = [] {
        auto text = schema::embedded_report_schema();
        // allow_exceptions=false: a broken document yields a discarded value,
        // which every check then reports instead of aborting the run.
        return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    }();
    return document;
}

std::optional<std::string> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sormavine::test
