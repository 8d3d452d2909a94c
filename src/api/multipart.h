#pragma once
// multipart/form-data bodies of the file uploads, built in memory so that a
// retry can send the very same parts again.
#include <span>
#include <string>
#include <string_view>

#include "error/command_error.h"
#include "files/staged_file.h"

namespace sormavine {

// A plain text part after the files; an empty name means none.
struct TextPart {
    std::string name;
    std::string value;
};

struct MultipartBody {
    std::string content_type;  // multipart/form-data; boundary=...
    std::string body;
};

// type "/" subtype, then any "; name=value" parameters (value a token or a
// quoted string), as a media type is written in a Content-Type header.
bool is_media_type(std::string_view text);

// One part per file, named `file_part`, in order (its file name and MIME
// type), then the text part. A MIME type that is not a media type fails with
// invalid_file "O arquivo preparado é inválido.".
Result<MultipartBody> build_multipart(std::span<const StagedFile> files, const TextPart& text,
                                      std::string_view file_part = "image");

}  // namespace sormavine
