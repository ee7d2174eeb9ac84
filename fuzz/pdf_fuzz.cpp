// Any bytes uploaded as a PDF: the shared opener tells a usable document from
// an encrypted or damaged one without a failure escaping it, and a usable one
// goes through the work of the protect tool (the document encrypted and
// written whole, or its pages alone), of the split tool (one PDF per page, in a
// ZIP archive, and the members of a split at its bookmarks) and of the merge tool (its pages copied
// twice with their form fields, the outline of the merged document made from it, written). A
// damaged outline is left out, never a failure. Their failures are
// exceptions that the tools' catch-all answers, and a failed write leaves no
// file behind; a crash, a leak or undefined behaviour is a fault.
#include <optional>
#include <set>

#include "fuzz_support.h"
#include "tools/merge_outline.h"
#include "tools/pdf_document.h"
#include "tools/protect.h"
#include "tools/split_archive.h"
#include "tools/split_bookmarks.h"

namespace {

namespace fs = std::filesystem;
using velmora::tools::OpenedPdf;

// The split tool's own page limit; larger documents are refused before work.
constexpr std::size_t kMaxPages = 500;

// Opens `input` as the tools do; no value unless it is usable.
std::optional<OpenedPdf> open_usable(const fs::path& input) {
  velmora::tools::OpenPdfResult opened = velmora::tools::open_pdf(input);
  if (!opened) {
    velmora::fuzz::check(opened.encrypted() || !opened.error().text().empty(),
                         "a damaged file says why");
    return std::nullopt;
  }
  velmora::fuzz::check(opened->pdf != nullptr, "a usable document is handed out");
  return std::move(opened).value();
}

void protect(const fs::path& input, const fs::path& result) {
  std::optional<OpenedPdf> opened = open_usable(input);
  if (!opened) return;
  try {
    if (!velmora::tools::write_protected_pdf(*opened, result, "senha")) {
      velmora::fuzz::check(!fs::exists(result), "a failed write leaves no result");
    }
  } catch (const std::exception&) {
    velmora::fuzz::check(!fs::exists(result), "a failed write leaves no result");
  }
}

void split(const fs::path& input, const fs::path& archive) {
  std::optional<OpenedPdf> opened = open_usable(input);
  if (!opened || opened->pages.size() > kMaxPages) return;
  try {
    if (!velmora::tools::write_page_archive(*opened, input, archive)) {
      velmora::fuzz::check(!fs::exists(archive), "a failed archive leaves no file");
    }
  } catch (const std::exception&) {
    velmora::fuzz::check(!fs::exists(archive), "a failed archive leaves no file");
  }
}

// The members of a split at the document's bookmarks: runs of pages that
// follow each other from the first page to the last, under names of their own.
void split_at_bookmarks(const fs::path& input) {
  std::optional<OpenedPdf> opened = open_usable(input);
  if (!opened || opened->pages.size() > kMaxPages) return;
  const std::vector<velmora::tools::SplitMember> members = velmora::tools::bookmark_members(
      velmora::tools::page_bookmarks(*opened->pdf, opened->pages), opened->pages.size());
  std::set<std::string> names;
  std::size_t next = 0;
  for (const velmora::tools::SplitMember& member : members) {
    velmora::fuzz::check(names.insert(member.name).second, "member names of their own",
                         member.name);
    velmora::fuzz::check(!member.pages.empty(), "no member without pages", member.name);
    for (std::size_t page : member.pages) {
      velmora::fuzz::check(page == next++, "the pages in order, each once", member.name);
    }
  }
  velmora::fuzz::check(members.empty() || next == opened->pages.size(), "every page in a member");
}

// The input merged with itself, as the merge tool reads two uploads.
void merge(const fs::path& input, const fs::path& result) {
  std::optional<OpenedPdf> first = open_usable(input);
  std::optional<OpenedPdf> second = open_usable(input);
  if (!first || !second) return;
  try {
    std::shared_ptr<QPDF> merged = velmora::tools::new_empty_pdf();
    std::vector<velmora::tools::MergedFile> files;
    for (OpenedPdf* opened : {&*first, &*second}) {
      files.push_back(velmora::tools::merged_file(
          "arquivo", *opened->pdf, opened->pages,
          velmora::tools::append_pages(*merged, *opened->pdf, opened->pages,
                                       velmora::tools::FormFields::kKeep)));
    }
    std::vector<velmora::tools::OutlineDamage> damage =
        velmora::tools::add_merge_outline(*merged, files);
    velmora::fuzz::check(damage.size() % 2 == 0, "both copies read their outline alike");
    if (!velmora::tools::write_pdf_file(*merged, result)) {
      velmora::fuzz::check(!fs::exists(result), "a failed write leaves no result");
    }
  } catch (const std::exception&) {
    velmora::fuzz::check(!fs::exists(result), "a failed write leaves no result");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  static const fs::path folder = fuzz::scratch_folder() / "pdf";
  fs::create_directories(folder);
  fuzz::empty_folder(folder);
  const fs::path input = folder / "input.pdf";
  fuzz::write_bytes(input, fuzz::as_text(data, size));

  // Each tool opens the upload for itself, as the program does.
  protect(input, folder / "protegido.pdf");
  split(input, folder / "paginas.zip");
  split_at_bookmarks(input);
  merge(input, folder / "juntado.pdf");
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    fuzz::check(name == "input.pdf" || name == "protegido.pdf" || name == "paginas.zip" ||
                    name == "juntado.pdf",
                "no half-written file stays behind", name);
  }
  return 0;
}
