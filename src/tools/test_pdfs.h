// Small PDFs made at test time, and ways to look into PDFs and ZIP archives,
// for the tests of the PDF tools. Every page shows one line of text, so that
// page order can be checked in any output.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::tools::testing {

struct TestPdf {
  std::vector<std::string> page_texts;  // one page per text, ASCII
  // Page 1 links to the last page and page 2 back to page 1.
  bool links = false;
  // Page 1 holds a filled text field named "nome".
  bool form_field = false;
  // Every page shares one resource dictionary naming one image per page, of
  // image_bytes bytes each; page n draws only image n.
  bool shared_images = false;
  std::size_t image_bytes = 20000;
  // Standard security with these passwords (R6, AES-256) when set.
  std::optional<std::string> user_password;
  std::string owner_password = "dono";
  bool linearize = false;
};

inline std::shared_ptr<QPDF> build_test_pdf(const TestPdf& shape) {
  auto pdf = std::make_shared<QPDF>();
  pdf->emptyPDF();
  QPDFObjectHandle font = pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  if (shape.shared_images) {
    for (std::size_t i = 0; i < shape.page_texts.size(); ++i) {
      std::string data(shape.image_bytes, '\0');
      unsigned state = static_cast<unsigned>(i) * 2654435761u + 1;
      for (char& c : data) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
      }
      QPDFObjectHandle image = QPDFObjectHandle::newStream(pdf.get(), data);
      image.replaceDict(QPDFObjectHandle::parse(
          "<< /Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8"
          " /Width " +
          std::to_string(shape.image_bytes) + " /Height 1 >>"));
      xobjects.replaceKey("/Im" + std::to_string(i + 1), image);
    }
  }
  QPDFObjectHandle resources = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
  resources.replaceKey("/Font", QPDFObjectHandle::parse("<< >>"));
  resources.getKey("/Font").replaceKey("/F1", font);
  if (shape.shared_images) resources.replaceKey("/XObject", xobjects);

  QPDFPageDocumentHelper pages(*pdf);
  for (std::size_t i = 0; i < shape.page_texts.size(); ++i) {
    std::string content = "BT /F1 24 Tf 72 720 Td (" + shape.page_texts[i] + ") Tj ET\n";
    if (shape.shared_images) {
      content += "q 100 0 0 10 72 600 cm /Im" + std::to_string(i + 1) + " Do Q\n";
    }
    QPDFObjectHandle page = pdf->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(pdf.get(), content));
    page.replaceKey("/Resources", resources);
    pages.addPage(QPDFPageObjectHelper(page), false);
  }
  std::vector<QPDFObjectHandle> all = pdf->getAllPages();
  if (shape.links && all.size() >= 2) {
    auto link = [&](QPDFObjectHandle from, QPDFObjectHandle to) {
      QPDFObjectHandle annot = pdf->makeIndirectObject(QPDFObjectHandle::parse(
          "<< /Type /Annot /Subtype /Link /Rect [72 700 300 740] /Border [0 0 0] >>"));
      QPDFObjectHandle dest = QPDFObjectHandle::newArray();
      dest.appendItem(to);
      dest.appendItem(QPDFObjectHandle::newName("/Fit"));
      annot.replaceKey("/Dest", dest);
      QPDFObjectHandle annots =
          from.hasKey("/Annots") ? from.getKey("/Annots") : QPDFObjectHandle::newArray();
      annots.appendItem(annot);
      from.replaceKey("/Annots", annots);
    };
    link(all.front(), all.back());
    link(all[1], all.front());
  }
  if (shape.form_field && !all.empty()) {
    QPDFObjectHandle appearance =
        QPDFObjectHandle::newStream(pdf.get(), "/Tx BMC BT /F1 12 Tf 2 6 Td (Ana) Tj ET EMC\n");
    appearance.replaceDict(
        QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>"));
    appearance.getDict().replaceKey("/Resources", resources);
    QPDFObjectHandle field = pdf->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (nome) /V (Ana) /F 4"
                                " /Rect [72 500 272 520] /DA (/F1 12 Tf 0 g) >>"));
    field.replaceKey("/P", all.front());
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);
    field.replaceKey("/AP", ap);
    QPDFObjectHandle annots = all.front().hasKey("/Annots") ? all.front().getKey("/Annots")
                                                            : QPDFObjectHandle::newArray();
    annots.appendItem(field);
    all.front().replaceKey("/Annots", annots);
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/F1 12 Tf 0 g) >>");
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    fields.appendItem(field);
    form.replaceKey("/Fields", fields);
    QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
    dr.replaceKey("/Font", resources.getKey("/Font"));
    form.replaceKey("/DR", dr);
    pdf->getRoot().replaceKey("/AcroForm", form);
  }
  return pdf;
}

// Writes the PDF described by `shape` at `path`.
inline void write_test_pdf(const std::filesystem::path& path, const TestPdf& shape) {
  std::shared_ptr<QPDF> pdf = build_test_pdf(shape);
  const std::string name = path.string();  // QPDFWriter keeps the pointer
  QPDFWriter writer(*pdf, name.c_str());
  if (shape.user_password) {
    writer.setR6EncryptionParameters(shape.user_password->c_str(), shape.owner_password.c_str(), true,
                                     true, true, true, true, true, qpdf_r3p_full, true);
  }
  if (shape.linearize) writer.setLinearization(true);
  writer.write();
}

// "Pagina 1" ... "Pagina n".
inline std::vector<std::string> numbered_pages(std::size_t n,
                                               const std::string& prefix = "Pagina") {
  std::vector<std::string> texts;
  for (std::size_t i = 1; i <= n; ++i) texts.push_back(prefix + " " + std::to_string(i));
  return texts;
}

// A PDF of n pages showing "Pagina 1" ... "Pagina n".
inline TestPdf numbered_pdf(std::size_t n, const std::string& prefix = "Pagina") {
  TestPdf shape;
  shape.page_texts = numbered_pages(n, prefix);
  return shape;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text that each page of `pdf` shows (the operand of its one Tj), in page order.
inline std::vector<std::string> page_texts(QPDF& pdf) {
  std::vector<std::string> texts;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    std::string content;
    Pl_String sink("content", nullptr, content);
    page.pipeContents(&sink);
    std::size_t open = content.find('(');
    std::size_t close = content.find(") Tj");
    texts.push_back(open == std::string::npos || close == std::string::npos
                        ? std::string()
                        : content.substr(open + 1, close - open - 1));
  }
  return texts;
}

struct ArchiveMember {
  std::string name;
  std::uint16_t method;  // ZIP_CM_DEFLATE, ...
  std::string content;
};

// Every member of the ZIP archive at `path`, in archive order. Throws when it
// is not a consistent archive.
inline std::vector<ArchiveMember> read_archive(const std::filesystem::path& path) {
  int error = 0;
  zip_t* zip = zip_open(path.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip == nullptr) throw std::runtime_error("not a ZIP archive: " + std::to_string(error));
  std::vector<ArchiveMember> members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(zip, i, 0, &stat);
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    members.push_back({stat.name, stat.comp_method, content});
  }
  zip_close(zip);
  return members;
}

// The PDF held in `bytes`.
inline std::shared_ptr<QPDF> pdf_from_bytes(const std::string& bytes) {
  auto pdf = std::make_shared<QPDF>();
  pdf->processMemoryFile("memória", bytes.data(), bytes.size());
  return pdf;
}

}  // namespace velmora::tools::testing
