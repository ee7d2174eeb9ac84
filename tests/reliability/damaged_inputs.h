// Hostile uploads, made at test time: PDFs damaged in one way each, one PDF
// encrypted in every way the standard security allows, and images that are
// cut short, lie about their size or decompress to far more than they weigh.
#pragma once

#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "modules/images/test_images.h"
#include "pdf_text.h"
#include "program.h"

namespace velmora::testing::reliability {

struct Sample {
  std::string name;
  std::string bytes;
};

// Replaces the first `from` in `text` by `to`; `from` must be there.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' to replace");
  return text.replace(at, from.size(), to);
}

// A page tree `depth` levels deep above one page.
inline std::string deep_page_tree(int depth) {
  PdfText pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int level = 0; level < depth; ++level) {
    const int number = 2 + level;
    const std::string parent = level == 0 ? "" : " /Parent " + std::to_string(number - 1) + " 0 R";
    pdf.object(number, "<< /Type /Pages" + parent + " /Kids [" + std::to_string(number + 1) +
                           " 0 R] /Count 1 >>");
  }
  pdf.object(2 + depth, "<< /Type /Page /Parent " + std::to_string(1 + depth) +
                            " 0 R /MediaBox [0 0 612 792] >>");
  return pdf.file();
}

// One page whose resources are a chain of `length` objects, each referring
// to the next.
inline std::string chained_resources(int length) {
  PdfText pdf = pages_sharing_one_content(1);
  pdf.object(10,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
             " /Resources << /Font << /F1 3 0 R >> /Properties 20 0 R >> >>");
  for (int i = 0; i < length; ++i) {
    pdf.object(20 + i, "<< /Seguinte " + std::to_string(21 + i) + " 0 R >>");
  }
  pdf.object(20 + length, "<< >>");
  return pdf.file();
}

// `data` as zlib data.
inline std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  out.resize(size);
  return out;
}

// zlib data that inflates to `head`, `mebibytes` MiB of spaces and `tail`,
// about a thousandth of that in size and made in milliseconds: a mebibyte
// deflated up to a full flush, which leaves no history behind, comes out the
// same every time after the first, so that piece is repeated.
inline std::string deflated_spaces(std::size_t mebibytes, const std::string& tail,
                                   const std::string& head = "") {
  const std::string spaces(std::size_t{1} << 20, ' ');
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  auto deflate_piece = [&z](const std::string& in, int flush) {
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string data = deflate_piece(head + spaces, Z_FULL_FLUSH);  // after the zlib header
  const std::string again = deflate_piece(spaces, Z_FULL_FLUSH);
  for (std::size_t i = 1; i < mebibytes; ++i) data += again;
  data += deflate_piece(tail, Z_FINISH);
  deflateEnd(&z);
  // The check value at the end covers what zlib saw; the data holds more.
  const uLong one =
      adler32(1, reinterpret_cast<const Bytef*>(spaces.data()), static_cast<uInt>(spaces.size()));
  uLong check = adler32_combine(
      adler32(1, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size())), one,
      static_cast<z_off_t>(spaces.size()));
  for (std::size_t i = 1; i < mebibytes; ++i) check = adler32_combine(check, one, spaces.size());
  check = adler32_combine(
      check,
      adler32(1, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
      static_cast<z_off_t>(tail.size()));
  for (std::size_t k = 0; k < 4; ++k) {
    data[data.size() - 4 + k] = static_cast<char>(check >> (24 - 8 * k));
  }
  return data;
}

// One page that shows "Bomba", its resources naming a font it does not use
// besides the one it does, whose content inflates from about a thousandth of
// it to `mebibytes` MiB: the page's own content, or that of a form XObject
// the page draws.
inline std::string content_bomb(std::size_t mebibytes, bool in_form) {
  PdfText pdf = pages_sharing_one_content(1, "Bomba");
  const std::string data = deflated_spaces(mebibytes, text_content("Bomba"));
  const std::string fonts = "/Font << /F1 3 0 R /F2 3 0 R >>";
  if (in_form) {
    pdf.stream(4, "", "/Bomba Do")
        .stream(5,
                "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + fonts +
                    " >> /Filter /FlateDecode",
                data)
        .object(10,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                " /Resources << " +
                    fonts + " /XObject << /Bomba 5 0 R >> >> >>");
  } else {
    pdf.stream(4, "/Filter /FlateDecode", data)
        .object(10,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                " /Resources << " +
                    fonts + " >> >>");
  }
  return pdf.file();
}

// Where an object-stream bomb puts its inflating data.
enum class StructureBomb {
  kObjectStream,    // the object stream that holds the page's font
  kCrossReference,  // the cross-reference stream, after its entries
};

// One page that shows "Bomba", in a file of a few kilobytes per 1 GiB whose
// page font sits in an object stream and whose cross-reference table is a
// stream: the one that `where` names inflates to `mebibytes` MiB of spaces
// besides what it holds.
inline std::string structure_bomb(std::size_t mebibytes, StructureBomb where) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, std::size_t> offsets;
  auto add = [&](int number, const std::string& body) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  const std::size_t inside = where == StructureBomb::kObjectStream ? mebibytes : 0;
  const std::size_t in_xref = where == StructureBomb::kCrossReference ? mebibytes : 0;
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  add(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
  add(4, stream("", text_content("Bomba")));
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  add(5, stream("/Type /ObjStm /N 1 /First 3 /Filter /FlateDecode",
                inside > 0 ? deflated_spaces(inside, font, "3 0") : deflated("3 0 " + font)));
  add(10,
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
      " /Resources << /Font << /F1 3 0 R >> >> >>");
  // Entries of 1 + 4 + 2 bytes for objects 0 to 11, the stream itself last.
  const std::size_t xref_at = out.size();
  offsets[11] = xref_at;
  std::string entries;
  auto entry = [&](int type, std::uint32_t field, std::uint16_t index) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>(field >> shift);
    entries += static_cast<char>(index >> 8);
    entries += static_cast<char>(index);
  };
  for (int number = 0; number <= 11; ++number) {
    if (number == 3) {
      entry(2, 5, 0);
    } else if (auto at = offsets.find(number); at != offsets.end()) {
      entry(1, static_cast<std::uint32_t>(at->second), 0);
    } else {
      entry(0, 0, number == 0 ? 65535 : 0);
    }
  }
  out += "11 0 obj\n" +
         stream("/Type /XRef /Size 12 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode",
                in_xref > 0 ? deflated_spaces(in_xref, "", entries) : deflated(entries)) +
         "\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return out;
}

// `pages` pages that all draw one image of `bytes` bytes of coded data that
// nothing here decodes: every one-page document of a split carries all of it.
inline std::string pages_sharing_one_image(int pages, std::size_t bytes) {
  PdfText pdf = pages_sharing_one_content(pages);
  std::string data(bytes, '\0');
  std::mt19937 random(15);
  for (char& c : data) c = static_cast<char>(random());
  pdf.stream(4, "", "q 100 0 0 100 72 500 cm /Im Do Q " + text_content("Pagina"))
      .stream(5,
              "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceRGB"
              " /BitsPerComponent 8 /Filter /DCTDecode",
              data);
  for (int i = 0; i < pages; ++i) {
    pdf.object(10 + i,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               " /Resources << /Font << /F1 3 0 R >> /XObject << /Im 5 0 R >> >> >>");
  }
  return pdf.file();
}

inline std::vector<Sample> damaged_pdfs() {
  const std::string good = good_pdf();
  // The offsets of the cross-reference table, each moved on by 7 bytes.
  std::string shifted = good;
  for (std::size_t at = shifted.find("\n0000"); at != std::string::npos;
       at = shifted.find("\n0000", at + 1)) {
    const std::size_t offset = std::stoul(shifted.substr(at + 1, 10));
    if (offset == 0) continue;
    char entry[16];
    std::snprintf(entry, sizeof entry, "%010zu", offset + 7);
    shifted.replace(at + 1, 10, entry);
  }
  PdfText broken_flate = pages_sharing_one_content(1);
  broken_flate.stream(4, "/Filter /FlateDecode", "x\x9c\xff\xfe this is no deflate data");
  PdfText long_length = pages_sharing_one_content(1);
  long_length.stream(4, "/Length 999999", text_content("Pagina 1"));
  PdfText resource_loop = pages_sharing_one_content(1);
  resource_loop.object(5, "<< /XObject << /Eu 5 0 R >> /Font << /F1 3 0 R >> >>")
      .object(10,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
              " /Resources 5 0 R >>");
  PdfText tree_loop;
  tree_loop.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>")
      .object(3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R] /Count 2 >>")
      .object(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>");
  const std::string nesting(100000, '[');
  const std::string unnesting(100000, ']');
  return {
      {"only the header", "%PDF-1.7\n"},
      {"cut before the cross-reference table", good.substr(0, good.find("xref"))},
      {"cut inside a stream", good.substr(0, good.find("stream") + 12)},
      {"cross-reference offsets shifted", shifted},
      {"startxref past the end",
       replaced(good, "startxref\n" + std::to_string(good.find("xref")), "startxref\n99999999")},
      {"no cross-reference table", good.substr(0, good.find("xref")) + "%%EOF\n"},
      {"content stream that is not Flate data", broken_flate.file()},
      {"stream length far past the end", long_length.file()},
      {"stream without endstream", replaced(good, "endstream", "")},
      {"page tree counting 2147483647 pages", replaced(good, "/Count 1", "/Count 2147483647")},
      {"catalog without a page tree", replaced(good, "/Pages 2 0 R", "")},
      {"page tree that contains itself", tree_loop.file()},
      {"resources that refer to themselves", resource_loop.file()},
      {"page tree 20000 levels deep", deep_page_tree(20000)},
      {"resources chained 100000 objects deep", chained_resources(100000)},
      {"arrays nested 100000 deep",
       replaced(good, "/MediaBox", "/Deep " + nesting + unnesting + " /MediaBox")},
      {"an image named .pdf",
       tools::testing::encoded(tools::testing::flat_image(8, 8, {1, 2, 3}), ".png")},
  };
}

// One good PDF encrypted each way: RC4 of 40 and 128 bits, AES of 128 and 256
// bits, with a user password and with only an owner password (a file that
// opens without a password but is still encrypted). Made with the qpdf
// command-line tool; empty when it is missing.
inline std::vector<Sample> encrypted_pdfs() {
  TempFolder folder;
  const fs::path plain = folder.path() / "plain.pdf";
  write_file(plain, good_pdf("Cofre"));
  struct Way {
    const char* name;
    std::vector<std::string> args;
  } ways[] = {
      {"RC4 40 bits, user password", {"--allow-weak-crypto", "--encrypt", "abcd", "dono", "40"}},
      {"RC4 128 bits, user password", {"--allow-weak-crypto", "--encrypt", "abcd", "dono", "128"}},
      {"AES 128 bits, user password", {"--encrypt", "abcd", "dono", "128", "--use-aes=y"}},
      {"AES 256 bits, user password", {"--encrypt", "abcd", "dono", "256"}},
      {"RC4 40 bits, owner password only", {"--allow-weak-crypto", "--encrypt", "", "dono", "40"}},
      {"AES 256 bits, owner password only, nothing allowed",
       {"--encrypt", "", "dono", "256", "--print=none", "--modify=none", "--extract=n"}},
  };
  std::vector<Sample> samples;
  for (const Way& way : ways) {
    const fs::path out = folder.path() / "out.pdf";
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), way.args.begin(), way.args.end());
    argv.insert(argv.end(), {"--", plain.string(), out.string()});
    if (run_command(argv).first != 0) throw std::runtime_error(std::string("qpdf: ") + way.name);
    samples.push_back({way.name, read_file(out)});
  }
  return samples;
}

// Images that no page can be made of, each under an accepted ending.
inline std::vector<Sample> damaged_images() {
  using tools::testing::encoded;
  using tools::testing::flat_image;
  using tools::testing::png_declaring;
  const std::string png = encoded(flat_image(64, 48, {200, 30, 30}), ".png");
  const std::string jpeg = encoded(flat_image(64, 48, {30, 200, 30}), ".jpg");
  const std::string webp = encoded(flat_image(64, 48, {30, 30, 200}), ".webp");
  // A JPEG whose frame header claims a side of 0 pixels.
  std::string jpeg_without_width = jpeg;
  const std::size_t sof = jpeg_without_width.find("\xFF\xC0");
  jpeg_without_width[sof + 7] = 0;
  jpeg_without_width[sof + 8] = 0;
  // A JPEG whose frame header claims 65500 x 65500 pixels.
  std::string jpeg_bomb = jpeg;
  jpeg_bomb[sof + 5] = jpeg_bomb[sof + 7] = static_cast<char>(0xFF);
  jpeg_bomb[sof + 6] = jpeg_bomb[sof + 8] = static_cast<char>(0xDC);
  // A BMP whose header claims a million pixels a side.
  std::string bmp_bomb = tools::testing::bmp_file(4, 4, 1, 2, 3);
  for (std::size_t at : {18u, 22u}) {
    bmp_bomb[at] = 0x40;
    bmp_bomb[at + 1] = 0x42;
    bmp_bomb[at + 2] = 0x0F;
    bmp_bomb[at + 3] = 0;
  }
  // A GIF whose logical screen and only frame claim 65535 x 65535 pixels.
  std::string gif = encoded(flat_image(4, 4, {1, 2, 3}), ".gif");
  gif[6] = gif[7] = gif[8] = gif[9] = static_cast<char>(0xFF);
  if (const std::size_t frame = gif.find('\x2C', 13); frame != std::string::npos) {
    for (std::size_t i = 5; i <= 8; ++i) gif[frame + i] = static_cast<char>(0xFF);
  }
  return {
      {"cortada.png", png.substr(0, png.size() / 2)},
      {"cortada.jpg", jpeg.substr(0, jpeg.size() / 2)},
      {"cortada.webp", webp.substr(0, webp.size() / 2)},
      {"mentirosa.png", png_declaring(640, 480)},
      {"sem_largura.jpg", jpeg_without_width},
      {"bomba.png", png_declaring(100000, 100000)},
      {"bomba.jpg", jpeg_bomb},
      {"bomba.bmp", bmp_bomb},
      {"estragada.webp", replaced(webp, "VP8", "VQ8")},
      {"gif_gigante.png", gif},
      {"gigante.png", png_declaring(30000, 30000)},
      {"vazia.tiff", ""},
      {"texto.jpeg", "isto não é uma imagem"},
  };
}

}  // namespace velmora::testing::reliability
