#include "tools/whole_document.h"

#include <exception>
#include <memory>
#include <new>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <vector>

namespace velmora::tools {
namespace {

// Puts `pages` (those of `pdf`, in order) under one page tree node of their
// own, each with the attributes it inherited. The tree of a damaged file (a
// page listed twice, a count of two billion) is then written as the list
// qpdf read from it, the pages every viewer shows; the tree's old nodes are
// left behind, and objects that nothing refers to are not written.
void rebuild_page_tree(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages) {
  QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
  QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (const QPDFPageObjectHelper& page : pages) {
    QPDFObjectHandle object = page.getObjectHandle();
    object.replaceKey("/Parent", tree);
    kids.appendItem(object);
  }
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  pdf.getRoot().replaceKey("/Pages", tree);
}

}  // namespace

Status write_whole_document(OpenedPdf& input, const std::filesystem::path& result,
                            const std::function<void(QPDFWriter&)>& configure) {
  // A sound document that cannot be written fails the same way again; one
  // that qpdf had to repair, or whose objects it could not read while
  // writing, may hold damage outside its pages.
  try {
    rebuild_page_tree(*input.pdf, input.pages);
    Status written = write_pdf_file(*input.pdf, result, configure);
    if (written || !input.pdf->anyWarnings()) return written;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    if (!input.pdf->anyWarnings()) throw;
  }
  std::shared_ptr<QPDF> pages_only = new_empty_pdf();
  append_pages(*pages_only, *input.pdf, input.pages, FormFields::kDrop);
  return write_pdf_file(*pages_only, result, configure);
}

}  // namespace velmora::tools
