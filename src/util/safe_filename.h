// Reduction of a client-side file name to one harmless path component.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The safe file name of `client_name`: only ASCII letters, digits, ".", "_" and
// "-", no path separators, no leading or trailing dot or underscore, never a
// reserved Windows device name. Accented letters lose their accents ("ção" ->
// "cao"); other characters are dropped and runs of blanks become "_". A name
// longer than 128 bytes keeps its first bytes and its extension, so that every
// tool can still save it. The result can be empty (a name of only dots, or
// only non-Latin letters).
std::string secure_filename(std::string_view client_name);

}  // namespace velmora
