// PDF files written as text, object by object, so that a test can damage
// exactly the part it means to: the cross-reference table, a stream, the page
// tree. Made at test time; nothing here is committed as a file.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace velmora::testing::reliability {

// The objects of one PDF, numbered from 1, and the file they make.
class PdfText {
 public:
  // Sets object `number` to `body` (a dictionary, or a dictionary followed by
  // a stream).
  PdfText& object(int number, std::string body) {
    objects_[number] = std::move(body);
    return *this;
  }

  // A stream object: `dictionary` (without << >>) gets the /Length of `data`
  // unless it names one itself.
  PdfText& stream(int number, const std::string& dictionary, const std::string& data) {
    std::string entries = dictionary;
    if (entries.find("/Length") == std::string::npos) {
      entries += " /Length " + std::to_string(data.size());
    }
    return object(number, "<< " + entries + " >>\nstream\n" + data + "\nendstream");
  }

  // The whole file: header, objects, a cross-reference table with the right
  // offsets and a trailer naming object 1 as the catalog.
  std::string file() const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : objects_) {
      offsets[number] = out.size();
      out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int number = 1; number < size; ++number) {
      char entry[32];
      auto it = offsets.find(number);
      std::snprintf(entry, sizeof entry,
                    it == offsets.end() ? "%010zu 00000 f \n" : "%010zu 00000 n \n",
                    it == offsets.end() ? std::size_t{0} : it->second);
      out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::map<int, std::string> objects_;
};

// The content stream of a page that shows `text`.
inline std::string text_content(const std::string& text) {
  return "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
}

// A catalog (1), a page tree (2), a font (3) and `pages` pages from object 10
// on, all sharing one content stream (4) that shows `text`.
inline PdfText pages_sharing_one_content(int pages, const std::string& text = "Pagina") {
  PdfText pdf;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>")
      .object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .stream(4, "", text_content(text));
  for (int i = 0; i < pages; ++i) {
    pdf.object(10 + i,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               " /Resources << /Font << /F1 3 0 R >> >> >>");
  }
  return pdf;
}

// A small good PDF of one page that shows `text`.
inline std::string good_pdf(const std::string& text = "Pagina 1") {
  return pages_sharing_one_content(1, text).file();
}

}  // namespace velmora::testing::reliability
