#pragma once
// PDFs rewritten by the PDF library for the tests. Kept apart from the other
// fixtures because the library's headers build only as C++17 under clang 16.
#include <string>

namespace sormavine::test {

// With object streams and a compressed cross-reference stream.
std::string rewrite_with_object_streams(const std::string& pdf);
// With R6 encryption; an empty user password opens it without one.
std::string rewrite_encrypted(const std::string& pdf, const std::string& user_password,
                              const std::string& owner_password);

}  // namespace sormavine::test
