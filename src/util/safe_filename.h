// Reduction of a client-side file name to one harmless path component.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The longest safe file name, in bytes: with the prefix, token and time stamp
// that the tools put around it, a name still fits the 255 bytes (or UTF-16
// units) that file systems hold.
inline constexpr std::size_t kMaxSafeNameBytes = 200;

// The safe file name of `client_name` (UTF-8; invalid bytes are dropped), in
// Unicode normal form C. It keeps the letters, digits and combining marks of
// every script and the ASCII ".", "_", "-", "(" and ")"; path separators,
// white space and control characters become "_" (a run of them one "_");
// everything else is dropped, so none of `<>:"/\|?*` remains. It never
// starts or ends with a dot or an underscore and is never a reserved Windows
// device name (such a name gets a "_" in front: "_CON.pdf"). A name longer
// than kMaxSafeNameBytes keeps its beginning, cut between two characters as
// the user sees them, and its extension. The result can be empty (a name of
// only dots, or only punctuation).
std::string secure_filename(std::string_view client_name);

// `name` (a safe file name, or one made from it and ASCII words) in ASCII
// alone, for places that take nothing else: accented letters lose their
// accents ("março" -> "marco") and other letters are dropped.
std::string ascii_file_name(std::string_view name);

}  // namespace velmora
