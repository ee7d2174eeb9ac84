// Reading a request's body out of cpp-httplib: the raw bytes in large
// pieces, multipart forms by the program's own parser.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>

#include "web/request.h"

namespace velmora::web {

// The declared body length; 0 when none is declared, and an unreadable value
// counts as over any limit.
std::uint64_t declared_body_length(const httplib::Request& req);

// The library parses a multipart body itself, a byte at a time. Run before
// routing, this moves a multipart Content-Type where the library does not
// look, so that its content reader hands over the raw body to read_body.
void hide_multipart_type(httplib::Request& req);

// Reads the body into `form`: multipart parts as they arrive (file parts
// spooled to disk, text parts in memory), URL-encoded bodies whole; any
// other body is read as those are (at most 1 MiB) and gives no fields. Throws TooLargeError past
// `limit` bytes and then sets `body_left` (the rest of the body is still on the wire);
// std::runtime_error when the body is malformed or cut short.
void read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit,
               Form& form, bool& body_left);

// Reads the rest of the body and drops it. Returns false when the body is
// over `limit` (reading stops there) or the read failed.
bool drain_body(const httplib::Request& req, const httplib::ContentReader& reader,
                std::size_t limit);

}  // namespace velmora::web
