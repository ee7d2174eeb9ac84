// Content types by file-name extension.
#pragma once

#include <string>
#include <string_view>

namespace velmora::http {

// The content type for `file_name`'s extension (case-insensitive);
// "application/octet-stream" when unknown.
std::string content_type_for(std::string_view file_name);

}  // namespace velmora::http
