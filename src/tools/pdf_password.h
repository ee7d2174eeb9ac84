// Passwords of PDF files as the user types them and as files hold them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tools {

// The bytes of `password` that go into the PDF: its first 127 bytes. Readers
// (qpdf, MuPDF, pdf.js) use only the first 127 bytes of what is typed, cutting
// even inside a character, while the writer would take all of them: a longer
// password would lock the file for good. Cut the same way, the file opens with
// the password as typed.
std::string pdf_password(std::string_view password);

inline constexpr std::size_t kMaxPasswordCandidates = 12;

// The passwords that `typed` may stand for in a file, most likely first, each
// once: the text as typed (as pdf_password cuts it); for text outside ASCII,
// also the single-byte encodings that older files and tools give a password
// (PDFDocEncoding, Windows-1252) and what a password mangled by another
// encoding would have been; then the same for the text without the white
// space at both ends, when that differs, since this program trims the
// passwords it gives. At most kMaxPasswordCandidates; none for an empty text.
std::vector<std::string> password_candidates(std::string_view typed);

}  // namespace velmora::tools
