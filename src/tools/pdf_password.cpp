#include "tools/pdf_password.h"

#include <algorithm>
#include <qpdf/QUtil.hh>

#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr std::size_t kMaxPdfPasswordBytes = 127;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void add(std::vector<std::string>& candidates, std::string candidate) {
  if (candidate.empty() || candidates.size() == kMaxPasswordCandidates) return;
  if (std::find(candidates.begin(), candidates.end(), candidate) != candidates.end()) return;
  candidates.push_back(std::move(candidate));
}

void add_encodings(std::vector<std::string>& candidates, const std::string& text) {
  add(candidates, pdf_password(text));
  if (is_ascii(text)) return;
  std::string single_byte;
  if (QUtil::utf8_to_pdf_doc(text, single_byte)) add(candidates, pdf_password(single_byte));
  if (QUtil::utf8_to_win_ansi(text, single_byte)) add(candidates, pdf_password(single_byte));
  for (std::string& repaired : QUtil::possible_repaired_encodings(text)) {
    add(candidates, pdf_password(repaired));
  }
}

}  // namespace

std::string pdf_password(std::string_view password) {
  return std::string(password.substr(0, kMaxPdfPasswordBytes));
}

std::vector<std::string> password_candidates(std::string_view typed) {
  std::vector<std::string> candidates;
  add_encodings(candidates, std::string(typed));
  const std::string trimmed = trim_unicode(typed);
  if (trimmed != typed) add_encodings(candidates, trimmed);
  return candidates;
}

}  // namespace velmora::tools
