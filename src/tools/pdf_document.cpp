#include "tools/pdf_document.h"

#include <exception>
#include <new>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <system_error>

#include "util/paths.h"

namespace velmora::tools {
namespace {

OpenedPdf damaged(std::string error) {
  OpenedPdf result;
  result.status = OpenedPdf::Status::kDamaged;
  result.error = std::move(error);
  return result;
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

}  // namespace

OpenedPdf open_pdf(const std::filesystem::path& path) {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  try {
    pdf->processFile(path_to_utf8(path).c_str());
    if (pdf->isEncrypted()) return OpenedPdf{OpenedPdf::Status::kEncrypted, nullptr, {}, {}};
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    // With recovery on, qpdf reads a truncated or mangled file as a document
    // without pages and never fails; only its warnings tell that it had to
    // rebuild the file.
    if (pages.empty() && pdf->anyWarnings()) {
      std::vector<QPDFExc> warnings = pdf->getWarnings();
      return damaged("arquivo danificado, nenhuma página recuperada (" +
                     std::string(warnings.front().what()) + ")");
    }
    return OpenedPdf{OpenedPdf::Status::kUsable, std::move(pdf), std::move(pages), {}};
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) {
      return OpenedPdf{OpenedPdf::Status::kEncrypted, nullptr, {}, {}};
    }
    return damaged(e.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return damaged(e.what());
  }
}

void append_pages(QPDF& target, QPDF& source, const std::vector<QPDFPageObjectHelper>& pages,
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
  std::exception_ptr failure;
  try {
    for (const QPDFPageObjectHelper& page : pages) {
      copied.push_back(copy_page_without_annotations(target, page));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The pages that made it in get their annotations even when a later page
  // failed, so that what is kept of the document still works.
  for (const CopiedPage& page : copied) attach_annotations(target, source, page, keep);
  if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<QPDF> new_empty_pdf() {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  return pdf;
}

void write_pdf_file(QPDF& pdf, const std::filesystem::path& target,
                    const std::function<void(QPDFWriter&)>& configure) {
  std::filesystem::path temporary = target;
  temporary += ".part";
  try {
    {
      // QPDFWriter empties its file as soon as it is constructed, and keeps
      // the name's pointer until it is done writing.
      const std::string name = path_to_utf8(temporary);
      QPDFWriter writer(pdf, name.c_str());
      if (configure) configure(writer);
      writer.write();
    }
    std::filesystem::rename(temporary, target);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace velmora::tools
