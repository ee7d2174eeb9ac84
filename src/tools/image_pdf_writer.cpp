#include "tools/image_pdf_writer.h"

#include <charconv>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <string>

#include "tools/pdf_output_file.h"
#include "util/paths.h"

namespace velmora::tools {
namespace {

// Hands qpdf the page's data when the file is written, so that the encoded
// images are not copied once more into qpdf's own buffers.
class PageDataProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  // Stores a reference, not a copy: the string must outlive the QPDF object's last use of this
  // provider.
  explicit PageDataProvider(const std::string& data) : data_(data) {}
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    pipeline->write(reinterpret_cast<const unsigned char*>(data_.data()), data_.size());
    // qpdf needs finish() to know that the stream has ended.
    pipeline->finish();
  }

 private:
  const std::string& data_;
};

// A PDF number: up to four decimals, without trailing zeros.
std::string pdf_number(double value) {
  // to_chars ignores the locale, so the decimal separator is always a point, and fixed notation
  // avoids exponents, which PDF numbers do not allow. A value too long for the buffer is reported
  // as an error and thrown below.
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  if (error != std::errc()) throw std::runtime_error("número fora do alcance");
  std::string number(text, end);
  // Zeros are stripped only after a decimal point, so those of a whole number are never lost:
  // 595.2800 becomes 595.28, and 600.0000 becomes "600." and then 600.
  if (number.find('.') != std::string::npos) {
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
  }
  return number;
}

QPDFObjectHandle image_stream(QPDF& pdf, const PageImage& page) {
  QPDFObjectHandle image = pdf.newStream();
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.pixels.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.pixels.height));
  dict.replaceKey("/ColorSpace",
                  QPDFObjectHandle::newName(page.colors == 1 ? "/DeviceGray" : "/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  QPDFObjectHandle filter;
  QPDFObjectHandle parms = QPDFObjectHandle::newNull();
  if (page.encoding == PageEncoding::kDct) {
    filter = QPDFObjectHandle::newName("/DCTDecode");
  } else {
    filter = QPDFObjectHandle::newName("/FlateDecode");
    // Every row starts with its PNG filter byte: always Up in rows filtered
    // here (predictor 12), any of the five in a PNG's own data (15).
    const int predictor = page.encoding == PageEncoding::kPng ? 15 : 12;
    // The decoder derives the row length from these values, so they must agree with /Width and
    // /ColorSpace above: 50 RGB pixels make rows of 1 + 50 * 3 = 151 bytes.
    parms = QPDFObjectHandle::parse("<< /Predictor " + std::to_string(predictor) + " /Colors " +
                                    std::to_string(page.colors) + " /BitsPerComponent 8 /Columns " +
                                    std::to_string(page.pixels.width) + " >>");
  }
  // The provider delivers bytes that are already encoded, and the filter only declares how. For a
  // JPEG `parms` stays null, as DCTDecode needs no predictor.
  image.replaceStreamData(std::make_shared<PageDataProvider>(page.data), filter, parms);
  return image;
}

// The matrix that draws an image (the unit square, its first stored row at
// the top) onto a page of `width` x `height` points as `orientation` says it
// is seen: each value maps the image's corners to the page's.
std::string drawing_matrix(int orientation, double width, double height) {
  const std::string w = pdf_number(width);
  const std::string h = pdf_number(height);
  const std::string minus_w = "-" + w;
  const std::string minus_h = "-" + h;
  switch (orientation) {
    case 2:  // mirrored left to right
      return minus_w + " 0 0 " + h + " " + w + " 0";
    case 3:  // half a turn
      return minus_w + " 0 0 " + minus_h + " " + w + " " + h;
    case 4:  // mirrored top to bottom
      return w + " 0 0 " + minus_h + " 0 " + h;
    case 5:  // mirrored along the diagonal: the first row down the left side
      return "0 " + minus_h + " " + minus_w + " 0 " + w + " " + h;
    case 6:  // a quarter turn clockwise: the first row down the right side
      return "0 " + minus_h + " " + w + " 0 0 " + h;
    case 7:  // the first row up the right side
      return "0 " + h + " " + w + " 0 0 0";
    case 8:  // a quarter turn counter-clockwise: the first row up the left side
      return "0 " + h + " " + minus_w + " 0 " + w + " 0";
    default:
      return w + " 0 0 " + h + " 0 0";
  }
}

QPDFObjectHandle page_object(QPDF& pdf, const PageImage& page, PageFormat format) {
  const PageLayout layout = layout_page(page.width_pt, page.height_pt, format);
  const std::string width = pdf_number(layout.page_width);
  const std::string height = pdf_number(layout.page_height);
  // A picture that does not start at the page's corner is moved there first.
  const std::string moved =
      layout.x == 0 && layout.y == 0
          ? std::string()
          : "1 0 0 1 " + pdf_number(layout.x) + " " + pdf_number(layout.y) + " cm ";
  QPDFObjectHandle contents = QPDFObjectHandle::newStream(
      &pdf, "q " + moved + drawing_matrix(page.orientation, layout.width, layout.height) +
                " cm /Im0 Do Q\n");
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image_stream(pdf, page));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);

  QPDFObjectHandle object = QPDFObjectHandle::newDictionary();
  object.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  object.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + width + " " + height + "]"));
  object.replaceKey("/Resources", resources);
  object.replaceKey("/Contents", contents);
  return pdf.makeIndirectObject(object);
}

}  // namespace

Status write_image_pdf(const std::vector<PageImage>& pages, const std::filesystem::path& path,
                       PageFormat format) {
  if (pages.empty()) return Error(ErrorKind::kInvalid, "nenhuma página para escrever");
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper document(pdf);
  for (const PageImage& page : pages) {
    document.addPage(QPDFPageObjectHelper(page_object(pdf, page, format)), false);
  }
  PdfOutputFile file(path_to_utf8(path));
  // The image data is final; qpdf only compresses the small content streams.
  QPDFWriter writer(pdf);
  return file.write(pdf, writer);
}

}  // namespace velmora::tools
