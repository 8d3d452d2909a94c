#pragma once
// Choosing the report schema the page receives: the service's copy when it
// passes every check, else the copy built into the program.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error/command_error.h"
#include "util/json.h"

namespace sormavine::schema {

inline constexpr ErrorKind kInvalidBundle{"invalid_bundle", "O catálogo embarcado está inválido."};

inline constexpr const char* kSourceNetwork = "network";
inline constexpr const char* kSourceBundle = "bundle";

// The embedded document is about 320 KB; a fetched body far beyond that is
// not a schema we would take, and reading it whole would only cost memory.
inline constexpr std::size_t kFetchedSchemaLimit = 8 * 1024 * 1024;

// Fetches the service's copy. An error stops the command (the request could
// not even be addressed); no value means the service's copy is unavailable
// for any reason, which is never reported; otherwise the body of a 2xx reply.
using SchemaFetch = std::function<Result<std::optional<std::string>>()>;

// Replies {schema, source}. Fails only when the embedded text does not parse
// or the fetch cannot be addressed.
Result<Json> load_report_schema(std::string_view embedded_text, const SchemaFetch& fetch);

}  // namespace sormavine::schema
