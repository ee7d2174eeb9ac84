// Reading a multipart/form-data body into a Form as it arrives: file parts
// spooled to disk in large writes, text parts kept in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "web/request.h"

namespace velmora::web {

// Hands each piece of the raw body, in order, to the receiver until the body
// ends (true) or the receiver returns false or the connection fails (false).
using BodyReceiver = std::function<bool(const char* data, std::size_t size)>;
using RawBodyReader = std::function<bool(const BodyReceiver& receive)>;

// Reads the body through `read` into `form`: the file parts (a part with a
// content type or a file name) as they come, the text fields after them, each
// list in the order of the body. Every byte of the body counts towards
// `limit`. Throws TooLargeError past `limit`, stopping the read there;
// std::runtime_error when the body is malformed or cut short (a malformed
// body is still read to its end, so that the connection stays usable); the
// error of a failed spool write as it was raised.
void read_multipart_form(const std::string& boundary, std::size_t limit, const RawBodyReader& read,
                         Form& form);

}  // namespace velmora::web
