#include "tools/result_name.h"

#include "util/safe_filename.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr std::string_view kPdfExtension = ".pdf";

}  // namespace

std::string result_name(const http::Form& form, std::string_view default_name) {
  std::string nome = trim_unicode(form.field("nome").value_or(""));
  if (nome.empty()) return std::string(default_name);
  if (!ends_with(lower_ascii(nome), kPdfExtension)) nome += kPdfExtension;
  // Made safe with its extension, so that a long name is cut before it.
  std::string safe = secure_filename(nome);
  if (safe.size() <= kPdfExtension.size() || !ends_with(lower_ascii(safe), kPdfExtension)) {
    return std::string(default_name);
  }
  return safe;
}

std::string_view name_base(std::string_view name) {
  if (ends_with(lower_ascii(name), kPdfExtension)) name.remove_suffix(kPdfExtension.size());
  return name;
}

}  // namespace velmora::tools
