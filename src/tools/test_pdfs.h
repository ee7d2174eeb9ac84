// Small PDFs made at test time, and ways to look into PDFs and ZIP archives,
// for the tests of the PDF tools. Every page shows one line of text, so that
// page order can be checked in any output.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pdf_output_file.h"

namespace velmora::tools::testing {

// A bookmark of a test PDF and what it leads to.
struct TestBookmark {
  enum class Target {
    kPage,        // /Dest, an explicit destination
    kGoTo,        // a GoTo action with an explicit destination
    kName,        // /Dest, a name of the catalog's /Dests
    kString,      // /Dest, a string of the /Dests name tree
    kGoToString,  // a GoTo action with a string of the name tree
    kUri,         // a URI action
    kJavaScript,  // a JavaScript action
    kNothing,     // neither /Dest nor /A
  };
  std::string title;     // UTF-8
  std::size_t page = 0;  // from 0; a page past the last is one outside the page tree
  Target target = Target::kPage;
  bool open = false;
  std::vector<TestBookmark> children = {};
};

struct TestPdf {
  std::vector<std::string> page_texts;  // one page per text, ASCII
  std::vector<TestBookmark> outline;
  // The last top-level bookmark's /Next leads back to the first.
  bool looped_outline = false;
  // Page 1 links to the last page and page 2 back to page 1.
  bool links = false;
  // Page 1 holds a filled text field named "nome".
  bool form_field = false;
  // A filled text field "assinatura" whose two widgets stand on pages 2 and 3
  // (from 1), as kids of the one field; with form_field, in the same form.
  bool shared_field = false;
  // The document information's /Title and the catalog's /Lang, when set.
  std::string title;
  std::string lang;
  // Pages labelled i, ii, then 1, 2, ... from the third page on.
  bool page_labels = false;
  // XMP metadata, viewer preferences, a structure tree (tagged PDF), one
  // optional content group and an attached file "anexo.txt".
  bool document_extras = false;
  // Every page shares one resource dictionary naming one image per page, of
  // image_bytes bytes each; page n draws only image n.
  bool shared_images = false;
  std::size_t image_bytes = 20000;
  // Standard security with these passwords (R6, AES-256) when set.
  std::optional<std::string> user_password;
  std::string owner_password = "dono";
  bool linearize = false;
  // Each page's content filtered twice: [/FlateDecode /FlateDecode].
  bool twice_deflated = false;
  // Objects in object streams, the cross-reference table a stream with a PNG
  // predictor (qpdf's way of writing them).
  bool object_streams = false;
};

// Writes `bookmarks` as the children of `parent` (indirect), with the
// destinations they name added to `dests` (a dictionary) and `names` (the
// pairs of a name tree's /Names), and gives their visible count.
inline int build_test_bookmarks(QPDF& pdf, QPDFObjectHandle parent,
                                const std::vector<TestBookmark>& bookmarks, QPDFObjectHandle dests,
                                QPDFObjectHandle names) {
  using Target = TestBookmark::Target;
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  int visible = 0;
  QPDFObjectHandle previous;
  for (const TestBookmark& b : bookmarks) {
    QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(b.title));
    item.replaceKey("/Parent", parent);
    QPDFObjectHandle page =
        b.page < pages.size()
            ? pages[b.page]
            : pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
    QPDFObjectHandle explicit_dest = QPDFObjectHandle::newArray();
    explicit_dest.appendItem(page);
    for (const char* part : {"/XYZ", "72", "700", "0"}) {
      explicit_dest.appendItem(QPDFObjectHandle::parse(part));
    }
    // Names in the order of the name tree's keys.
    std::string name = "d";
    name += std::to_string(1000 + dests.getKeys().size() +
                           static_cast<std::size_t>(names.getArrayNItems()));
    auto action = [&](const std::string& dict) {
      item.replaceKey("/A", QPDFObjectHandle::parse(dict));
    };
    switch (b.target) {
      case Target::kPage:
        item.replaceKey("/Dest", explicit_dest);
        break;
      case Target::kGoTo:
        action("<< /S /GoTo >>");
        item.getKey("/A").replaceKey("/D", explicit_dest);
        break;
      case Target::kName:
        dests.replaceKey("/" + name, explicit_dest);
        item.replaceKey("/Dest", QPDFObjectHandle::newName("/" + name));
        break;
      case Target::kString:
      case Target::kGoToString: {
        QPDFObjectHandle held = QPDFObjectHandle::newDictionary();
        held.replaceKey("/D", explicit_dest);
        names.appendItem(QPDFObjectHandle::newString(name));
        names.appendItem(pdf.makeIndirectObject(held));
        if (b.target == Target::kString) {
          item.replaceKey("/Dest", QPDFObjectHandle::newString(name));
        } else {
          action("<< /S /GoTo /D (" + name + ") >>");
        }
        break;
      }
      case Target::kUri:
        action("<< /S /URI /URI (https://exemplo.com.br/) >>");
        break;
      case Target::kJavaScript:
        action("<< /S /JavaScript /JS (app.alert('oi');) >>");
        break;
      case Target::kNothing:
        break;
    }
    if (!b.children.empty()) {
      int below = build_test_bookmarks(pdf, item, b.children, dests, names);
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(b.open ? below : -below));
      if (b.open) visible += below;
    }
    if (previous.isInitialized()) {
      previous.replaceKey("/Next", item);
      item.replaceKey("/Prev", previous);
    } else {
      parent.replaceKey("/First", item);
    }
    parent.replaceKey("/Last", item);
    previous = item;
    ++visible;
  }
  return visible;
}

// `data` as a zlib stream, as /FlateDecode holds it.
inline std::string deflated(const std::string& data) {
  std::string out;
  Pl_String sink("deflated", nullptr, out);
  Pl_Flate flate("deflated", &sink, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  flate.finish();
  return out;
}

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
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(pdf.get(), content);
    if (shape.twice_deflated) {
      contents.replaceStreamData(deflated(deflated(content)),
                                 QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"),
                                 QPDFObjectHandle::newNull());
    }
    page.replaceKey("/Contents", contents);
    page.replaceKey("/Resources", resources);
    pages.addPage(QPDFPageObjectHelper(page), false);
  }
  std::vector<QPDFObjectHandle> all = pdf->getAllPages();
  if (shape.links && all.size() >= 2) {
    auto link = [&](QPDFObjectHandle from, const QPDFObjectHandle& to) {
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
  if (shape.shared_field && all.size() >= 3) {
    QPDFObjectHandle root = pdf->getRoot();
    if (!root.hasKey("/AcroForm")) {
      QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/F1 12 Tf 0 g) /Fields [] >>");
      QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
      dr.replaceKey("/Font", resources.getKey("/Font"));
      form.replaceKey("/DR", dr);
      root.replaceKey("/AcroForm", form);
    }
    QPDFObjectHandle field = pdf->makeIndirectObject(
        QPDFObjectHandle::parse("<< /FT /Tx /T (assinatura) /V (Ana Lima) /Kids [] >>"));
    for (std::size_t page : {1, 2}) {
      QPDFObjectHandle appearance = QPDFObjectHandle::newStream(
          pdf.get(), "/Tx BMC BT /F1 12 Tf 2 6 Td (Ana Lima) Tj ET EMC\n");
      appearance.replaceDict(
          QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>"));
      appearance.getDict().replaceKey("/Resources", resources);
      QPDFObjectHandle widget = pdf->makeIndirectObject(QPDFObjectHandle::parse(
          "<< /Type /Annot /Subtype /Widget /F 4 /Rect [72 400 272 420] >>"));
      widget.replaceKey("/Parent", field);
      widget.replaceKey("/P", all[page]);
      QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
      ap.replaceKey("/N", appearance);
      widget.replaceKey("/AP", ap);
      field.getKey("/Kids").appendItem(widget);
      QPDFObjectHandle annots =
          all[page].hasKey("/Annots") ? all[page].getKey("/Annots") : QPDFObjectHandle::newArray();
      annots.appendItem(widget);
      all[page].replaceKey("/Annots", annots);
    }
    root.getKey("/AcroForm").getKey("/Fields").appendItem(field);
  }
  if (!shape.title.empty()) {
    QPDFObjectHandle info = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(shape.title));
    pdf->getTrailer().replaceKey("/Info", info);
  }
  if (!shape.lang.empty()) {
    pdf->getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(shape.lang));
  }
  if (shape.page_labels) {
    pdf->getRoot().replaceKey(
        "/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 2 << /S /D /St 1 >>] >>"));
  }
  if (shape.document_extras) {
    QPDFObjectHandle root = pdf->getRoot();
    QPDFObjectHandle xmp = QPDFObjectHandle::newStream(
        pdf.get(),
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator>Velmora</dc:creator>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
    xmp.replaceDict(QPDFObjectHandle::parse("<< /Type /Metadata /Subtype /XML >>"));
    root.replaceKey("/Metadata", xmp);
    root.replaceKey("/ViewerPreferences", QPDFObjectHandle::parse("<< /DisplayDocTitle true >>"));
    root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
    QPDFObjectHandle tree =
        pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
    QPDFObjectHandle document = pdf->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /StructElem /S /Document /K [] >>"));
    document.replaceKey("/P", tree);
    if (!all.empty()) document.replaceKey("/Pg", all.front());
    tree.replaceKey("/K", document);
    root.replaceKey("/StructTreeRoot", tree);
    QPDFObjectHandle group =
        pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (Carimbo) >>"));
    QPDFObjectHandle groups = QPDFObjectHandle::newArray();
    groups.appendItem(group);
    QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/OCGs", groups);
    properties.replaceKey("/D", QPDFObjectHandle::parse("<< /Order [] >>"));
    properties.getKey("/D").replaceKey("/ON", groups);
    root.replaceKey("/OCProperties", properties);
    QPDFObjectHandle attached = QPDFObjectHandle::newStream(pdf.get(), "conteúdo do anexo\n");
    attached.replaceDict(QPDFObjectHandle::parse("<< /Type /EmbeddedFile >>"));
    QPDFObjectHandle file_entry = pdf->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Filespec /F (anexo.txt) /UF (anexo.txt) >>"));
    QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
    ef.replaceKey("/F", attached);
    file_entry.replaceKey("/EF", ef);
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    names.appendItem(QPDFObjectHandle::newString("anexo.txt"));
    names.appendItem(file_entry);
    QPDFObjectHandle files = QPDFObjectHandle::newDictionary();
    files.replaceKey("/Names", names);
    if (!root.hasKey("/Names")) root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
    root.getKey("/Names").replaceKey("/EmbeddedFiles", files);
  }
  if (!shape.outline.empty()) {
    QPDFObjectHandle outlines =
        pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(build_test_bookmarks(
                                      *pdf, outlines, shape.outline, dests, names)));
    pdf->getRoot().replaceKey("/Outlines", outlines);
    if (!dests.getKeys().empty()) pdf->getRoot().replaceKey("/Dests", dests);
    if (names.getArrayNItems() > 0) {
      QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
      tree.replaceKey("/Names", names);
      if (!pdf->getRoot().hasKey("/Names")) {
        pdf->getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary());
      }
      pdf->getRoot().getKey("/Names").replaceKey("/Dests", pdf->makeIndirectObject(tree));
    }
    if (shape.looped_outline) {
      outlines.getKey("/Last").replaceKey("/Next", outlines.getKey("/First"));
    }
  }
  return pdf;
}

// Writes the PDF described by `shape` at `path`.
inline void write_test_pdf(const std::filesystem::path& path, const TestPdf& shape) {
  std::shared_ptr<QPDF> pdf = build_test_pdf(shape);
  const std::string name = path.string();  // QPDFWriter keeps the pointer
  QPDFWriter writer(*pdf, name.c_str());
  if (shape.user_password) {
    writer.setR6EncryptionParameters(shape.user_password->c_str(), shape.owner_password.c_str(),
                                     true, true, true, true, true, true, qpdf_r3p_full, true);
  }
  if (shape.linearize) writer.setLinearization(true);
  if (shape.object_streams) writer.setObjectStreamMode(qpdf_o_generate);
  if (shape.twice_deflated) write_filtered_streams_as_they_are(*pdf);
  writer.write();
}

// A PDF written as text: object n + 1 is objects[n], the first is the catalog.
inline std::string pdf_of_objects(const std::vector<std::string>& objects) {
  std::string file = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    file += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  return file + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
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

// A report as a user has it: three pages "Relatorio 1" to 3, bookmarks
// "Resumo" (page 1, through a named destination) and "Assinaturas" (page 3),
// the filled field "nome" on page 1 and "assinatura" on pages 2 and 3, the
// title "Relatório de março", the language pt-BR, page labels, links, and the
// rest a document can carry (document_extras).
inline TestPdf report_pdf() {
  using Target = TestBookmark::Target;
  TestPdf shape = numbered_pdf(3, "Relatorio");
  shape.outline = {{"Resumo", 0, Target::kName}, {"Assinaturas", 2, Target::kPage}};
  shape.form_field = true;
  shape.shared_field = true;
  shape.links = true;
  shape.title = "Relatório de março";
  shape.lang = "pt-BR";
  shape.page_labels = true;
  shape.document_extras = true;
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
