#include "tools/pdf_document.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/atomic_write.h"
#include "platform/usable_cpus.h"
#include "tools/pdf_output_file.h"
#include "tools/pdf_password.h"
#include "tools/pdf_stream_filters.h"
#include "tools/whole_streams.h"
#include "util/parallel.h"
#include "util/paths.h"

namespace velmora::tools {
namespace {

Error damaged(std::string why) { return Error(ErrorKind::kInvalid, std::move(why)); }

// qpdf walks the page tree, copies pages and writes objects by recursion, one
// call per step along a chain of references: a file of a few megabytes that
// chains objects a hundred thousand deep runs the thread out of stack and ends
// the whole program. Real documents chain a few dozen deep.
constexpr std::size_t kMaxReferenceChain = 1000;

// The objects `object` refers to or holds; none when it cannot be read (the
// copy then fails on it, and that failure is answered).
std::vector<QPDFObjectHandle> parts_of(QPDFObjectHandle object) {
  try {
    if (object.isStream()) object = object.getDict();
    if (object.isArray()) return object.getArrayAsVector();
    std::vector<QPDFObjectHandle> parts;
    if (object.isDictionary()) {
      for (const std::string& key : object.getKeys()) parts.push_back(object.getKey(key));
    }
    return parts;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
}

// Whether some chain of objects from `root` on is longer than `limit`: the
// longest path through the objects, each object's height taken once, without
// recursion of its own. A reference back to an object still being walked
// closes a loop, which qpdf does not follow either.
bool chains_deeper_than(const QPDFObjectHandle& root, std::size_t limit) {
  struct Frame {
    std::vector<QPDFObjectHandle> parts;
    std::size_t next = 0;
    std::size_t highest_part = 0;
    QPDFObjGen id;  // of an indirect object; none for one held inside another
  };
  std::map<QPDFObjGen, std::size_t> heights;
  std::set<QPDFObjGen> walking;
  std::vector<Frame> stack;
  // The height of `object` when it is known at once; otherwise it is pushed.
  auto enter = [&](const QPDFObjectHandle& object) -> std::optional<std::size_t> {
    QPDFObjGen id;
    if (object.isIndirect()) {
      id = object.getObjGen();
      if (auto known = heights.find(id); known != heights.end()) return known->second;
      if (!walking.insert(id).second) return 0;
    }
    std::vector<QPDFObjectHandle> parts = parts_of(object);
    if (parts.empty()) {
      if (id.isIndirect()) {
        walking.erase(id);
        heights[id] = 1;
      }
      return 1;
    }
    stack.push_back({std::move(parts), 0, 0, id});
    return std::nullopt;
  };
  if (std::optional<std::size_t> height = enter(root)) return *height > limit;
  while (!stack.empty()) {
    if (stack.size() > limit) return true;
    if (stack.back().next < stack.back().parts.size()) {
      QPDFObjectHandle part = stack.back().parts[stack.back().next++];
      if (std::optional<std::size_t> height = enter(part)) {
        stack.back().highest_part = std::max(stack.back().highest_part, *height);
      }
      continue;
    }
    const std::size_t height = stack.back().highest_part + 1;
    if (height > limit) return true;
    if (stack.back().id.isIndirect()) {
      heights[stack.back().id] = height;
      walking.erase(stack.back().id);
    }
    stack.pop_back();
    if (!stack.empty()) stack.back().highest_part = std::max(stack.back().highest_part, height);
  }
  return false;
}

// A page copied into the target, with the annotations it will get once all
// pages of its batch are there.
struct CopiedPage {
  QPDFObjectHandle target_page;
  QPDFObjectHandle source_page;
  QPDFObjectHandle annotations;  // the source page's /Annots
};

// Copies one page without its annotations. Annotations are what links pages
// together, and qpdf turns a reference to a page that has not been copied yet
// into null, so copying them only after the whole batch keeps forward links.
CopiedPage copy_page_without_annotations(QPDF& target, const QPDFPageObjectHelper& page) {
  QPDFObjectHandle source_page = page.getObjectHandle();
  QPDFObjectHandle annotations = source_page.getKey("/Annots");
  bool has_annotations = source_page.hasKey("/Annots");
  if (has_annotations) source_page.removeKey("/Annots");
  try {
    QPDFPageDocumentHelper(target).addPage(page, false);
  } catch (...) {
    if (has_annotations) source_page.replaceKey("/Annots", annotations);
    throw;
  }
  if (has_annotations) source_page.replaceKey("/Annots", annotations);
  return {target.getAllPages().back(), source_page,
          has_annotations ? annotations : QPDFObjectHandle()};
}

// With `forms` set, the copies get widgets of their own and their fields join
// the target's form, renamed where a name is already taken there.
struct Forms {
  QPDFAcroFormDocumentHelper& source;
  QPDFAcroFormDocumentHelper& target;
};

// The target's interactive form as it was, to be put back when pages that
// joined their fields to it are taken out again.
class FormSnapshot {
 public:
  explicit FormSnapshot(QPDF& target) {
    QPDFObjectHandle root = target.getRoot();
    had_form_ = root.hasKey("/AcroForm");
    form_ = root.getKey("/AcroForm");
    if (form_.isDictionary()) {
      had_fields_ = form_.hasKey("/Fields");
      fields_ = form_.getKey("/Fields");
      if (fields_.isArray()) field_items_ = fields_.getArrayAsVector();
    }
  }

  void restore(QPDF& target) {
    QPDFObjectHandle root = target.getRoot();
    if (!had_form_) {
      root.removeKey("/AcroForm");
      return;
    }
    root.replaceKey("/AcroForm", form_);
    if (!form_.isDictionary()) return;
    if (fields_.isArray()) fields_.setArrayFromVector(field_items_);
    if (had_fields_) {
      form_.replaceKey("/Fields", fields_);
    } else {
      form_.removeKey("/Fields");
    }
  }

 private:
  bool had_form_ = false;
  bool had_fields_ = false;
  QPDFObjectHandle form_;
  QPDFObjectHandle fields_;
  std::vector<QPDFObjectHandle> field_items_;
};

void attach_annotations(QPDF& target, QPDF& source, const CopiedPage& page, const Forms* forms) {
  QPDFObjectHandle annotations = page.annotations;
  if (!annotations.isInitialized() || !annotations.isArray()) return;
  QPDFObjectHandle target_page = page.target_page;
  if (forms != nullptr) {
    forms->target.fixCopiedAnnotations(target_page, page.source_page, forms->source);
    return;
  }
  QPDFObjectHandle held =
      annotations.isIndirect() ? annotations : source.makeIndirectObject(annotations);
  target_page.replaceKey("/Annots", target.copyForeignObject(held));
}

// Field trees are a few levels deep; qpdf's own walk stops at a hundred.
constexpr int kMaxFieldDepth = 100;

// Takes out of `target`'s form every widget that is on none of its pages, and
// every field left with no widget. Copying a page's fields copies each
// field's ancestors with all their kids, the widgets of the source's other
// pages among them: a one-page document of a signature on pages 2 and 3
// would carry page 3's widget, and its appearance, on no page at all.
void drop_widgets_off_the_pages(QPDF& target) {
  QPDFObjectHandle fields = target.getRoot().getKey("/AcroForm").getKey("/Fields");
  if (!fields.isArray()) return;
  std::set<QPDFObjGen> on_pages;
  for (QPDFObjectHandle page : target.getAllPages()) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray()) continue;
    for (const QPDFObjectHandle& annotation : annotations.getArrayAsVector()) {
      if (annotation.isIndirect()) on_pages.insert(annotation.getObjGen());
    }
  }
  std::set<QPDFObjGen> seen;
  // Whether `node` keeps a widget on a page, its /Kids cut down to those that do.
  std::function<bool(QPDFObjectHandle, int)> keeps = [&](QPDFObjectHandle node, int depth) {
    if (!node.isDictionary() || depth > kMaxFieldDepth) return false;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return node.isIndirect() && on_pages.count(node.getObjGen()) != 0;
    std::vector<QPDFObjectHandle> kept;
    for (const QPDFObjectHandle& kid : kids.getArrayAsVector()) {
      if (keeps(kid, depth + 1)) kept.push_back(kid);
    }
    kids.setArrayFromVector(kept);
    return !kept.empty() || (node.isIndirect() && on_pages.count(node.getObjGen()) != 0);
  };
  std::vector<QPDFObjectHandle> kept;
  for (const QPDFObjectHandle& field : fields.getArrayAsVector()) {
    if (keeps(field, 0)) kept.push_back(field);
  }
  fields.setArrayFromVector(kept);
}

// Whether qpdf could not read the file because it is not there.
bool gone(const std::filesystem::path& path) {
  std::error_code ec;
  return !std::filesystem::exists(path, ec) && !ec;
}

Error input_gone(const std::filesystem::path& path) {
  return Error(ErrorKind::kNotFound,
               "o arquivo " + path_to_utf8(path.filename()) + " não existe mais");
}

}  // namespace

OpenPdfResult OpenPdfResult::encrypted_pdf() {
  OpenPdfResult failed(Error(ErrorKind::kInvalid, "o PDF é criptografado"));
  failed.encrypted_ = true;
  return failed;
}

namespace {

// open_pdf with `password`, the bytes of one password; empty for none.
OpenPdfResult open_pdf_as(const std::filesystem::path& path, const std::string& password) {
  use_metered_stream_filters();
  // qpdf takes a decode that ran out of budget for damaged data and goes on
  // with what it has, or rebuilds the file without it.
  const std::uint64_t refusals_before = InflateBudget::refusals();
  auto over_budget = [&] { return InflateBudget::refusals() != refusals_before; };
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  try {
    pdf->processFile(path_to_utf8(path).c_str(), password.empty() ? nullptr : password.c_str());
    if (over_budget()) return damaged(inflate_limit_text(kPdfRequestInflateBytes));
    // Opened with a password, the file was locked with it.
    if (pdf->isEncrypted() && password.empty()) return OpenPdfResult::encrypted_pdf();
    if (chains_deeper_than(pdf->getRoot().getKey("/Pages"), kMaxReferenceChain)) {
      return damaged("objetos encadeados em mais de " + std::to_string(kMaxReferenceChain) +
                     " níveis");
    }
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    if (over_budget()) return damaged(inflate_limit_text(kPdfRequestInflateBytes));
    // With recovery on, qpdf reads a truncated or mangled file as a document
    // without pages and never fails; only its warnings tell that it had to
    // rebuild the file.
    if (pages.empty() && pdf->anyWarnings()) {
      std::vector<QPDFExc> warnings = pdf->getWarnings();
      return damaged("arquivo danificado, nenhuma página recuperada (" +
                     std::string(warnings.front().what()) + ")");
    }
    // The data of an encrypted file's streams is only of use decrypted,
    // which qpdf's own reader does.
    if (!pdf->isEncrypted()) read_streams_whole(*pdf, path);
    if (over_budget()) return damaged(inflate_limit_text(kPdfRequestInflateBytes));
    return OpenedPdf{std::move(pdf), std::move(pages)};
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return OpenPdfResult::encrypted_pdf();
    if (gone(path)) return input_gone(path);
    if (over_budget()) return damaged(inflate_limit_text(kPdfRequestInflateBytes));
    return damaged(e.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (gone(path)) return input_gone(path);
    if (over_budget()) return damaged(inflate_limit_text(kPdfRequestInflateBytes));
    return damaged(e.what());
  }
}

}  // namespace

OpenPdfResult open_pdf(const std::filesystem::path& path, std::string_view password) {
  if (password.empty()) return open_pdf_as(path, {});
  // A wrong password fails while the file's trailer is read, long before its
  // pages: trying the next one costs little.
  for (const std::string& candidate : password_candidates(password)) {
    OpenPdfResult opened = open_pdf_as(path, candidate);
    if (!opened.encrypted()) return opened;
  }
  return OpenPdfResult::encrypted_pdf();
}

Result<std::vector<OpenPdfResult>> open_pdfs(const std::vector<std::filesystem::path>& paths,
                                             std::string_view password) {
  std::vector<OpenPdfResult> opened;
  opened.reserve(paths.size());
  // An encrypted file makes qpdf set up its crypto provider, which it does not
  // do safely from several threads at once: it is set up here, first.
  QPDFCryptoProvider::getImpl();
  // The opens of one batch share one request's part of the inflate budget.
  std::optional<InflateBudget::Request> own_request;
  InflateBudget::Request* request = InflateBudget::Request::current();
  if (request == nullptr) request = &own_request.emplace(pdf_inflate_budget());
  ordered_parallel_map(
      worker_threads(), paths.size(),
      [&](std::size_t i) {
        const InflateBudget::Request::Scope scope(request);
        try {
          return open_pdf(paths[i], password);
        } catch (const std::exception& e) {
          return OpenPdfResult(damaged(e.what()));
        }
      },
      [&](std::size_t, OpenPdfResult pdf) { opened.push_back(std::move(pdf)); });
  for (const OpenPdfResult& pdf : opened) {
    if (!pdf && pdf.error().kind() == ErrorKind::kNotFound) return pdf.error();
  }
  return opened;
}

std::vector<QPDFObjectHandle> append_pages(QPDF& target, QPDF& source,
                                           const std::vector<QPDFPageObjectHelper>& pages,
                                           FormFields fields) {
  QPDFAcroFormDocumentHelper source_form(source);
  QPDFAcroFormDocumentHelper target_form(target);
  Forms forms{source_form, target_form};
  const Forms* keep = nullptr;
  if (fields == FormFields::kKeep && source_form.hasAcroForm()) {
    // The helper finds a field's widgets through the pages' annotations,
    // which are taken off each page for a moment while it is copied: let it
    // look now, while all of them are in place.
    source_form.getFormFields();
    keep = &forms;
  }

  std::vector<CopiedPage> copied;
  copied.reserve(pages.size());
  FormSnapshot form_before(target);
  try {
    for (const QPDFPageObjectHelper& page : pages) {
      copied.push_back(copy_page_without_annotations(target, page));
    }
    for (const CopiedPage& page : copied) attach_annotations(target, source, page, keep);
    if (keep != nullptr) drop_widgets_off_the_pages(target);
  } catch (...) {
    // The pages go in whole or not at all: those that made it in leave the
    // page tree again, and the objects copied for them, now unreachable, are
    // not written.
    QPDFPageDocumentHelper pages_of_target(target);
    for (const CopiedPage& page : copied) pages_of_target.removePage(page.target_page);
    form_before.restore(target);
    throw;
  }
  std::vector<QPDFObjectHandle> copies;
  copies.reserve(copied.size());
  for (const CopiedPage& page : copied) copies.push_back(page.target_page);
  return copies;
}

std::shared_ptr<QPDF> new_empty_pdf() {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  return pdf;
}

Status write_pdf_file(QPDF& pdf, const std::filesystem::path& target,
                      const std::function<void(QPDFWriter&)>& configure) {
  return atomic_write(target, [&](const std::filesystem::path& temporary) -> Status {
    PdfOutputFile file(path_to_utf8(temporary));
    QPDFWriter writer(pdf);
    if (configure) configure(writer);
    return file.write(pdf, writer);
  });
}

}  // namespace velmora::tools
