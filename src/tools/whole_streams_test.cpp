#include "tools/whole_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/error_text.h"
#include "tools/pdf_document.h"
#include "tools/test_pdfs.h"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using testing::TestPdf;

class WholeStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("whole_streams_test_" + random_hex_token(8));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The document at `path` opened as the tools open it, its pages copied into
  // a new document, written and read back.
  std::shared_ptr<QPDF> copy_of(const fs::path& path) {
    OpenedPdf input = open_pdf(path).value();
    std::shared_ptr<QPDF> target = new_empty_pdf();
    append_pages(*target, *input.pdf, input.pages, FormFields::kDrop);
    const fs::path out = dir_ / "copy.pdf";
    EXPECT_TRUE(write_pdf_file(*target, out));
    auto written = std::make_shared<QPDF>();
    written->processFile(out.string().c_str());
    return written;
  }

  fs::path dir_;
};

// The raw data and filters of each page's contents and images, in page order.
std::vector<std::string> page_streams(QPDF& pdf) {
  std::vector<std::string> streams;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    std::vector<QPDFObjectHandle> objects = page.getPageContents();
    for (auto& [name, image] : page.getImages()) objects.push_back(image);
    for (QPDFObjectHandle& stream : objects) {
      std::shared_ptr<Buffer> data = stream.getRawStreamData();
      streams.push_back(
          stream.getDict().getKey("/Filter").unparse() + " " +
          std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
    }
  }
  return streams;
}

TEST_F(WholeStreamsTest, StreamsKeepTheirDataAndFiltersInACopy) {
  TestPdf shape = testing::numbered_pdf(3);
  shape.shared_images = true;
  shape.twice_deflated = true;
  const fs::path source = dir_ / "input.pdf";
  testing::write_test_pdf(source, shape);

  QPDF plain;
  plain.processFile(source.string().c_str());
  std::vector<std::string> expected = page_streams(plain);
  // Each page's contents, and the three images of the resources they share.
  ASSERT_EQ(expected.size(), 3u * (1 + 3));

  QPDF whole;
  whole.processFile(source.string().c_str());
  read_streams_whole(whole, source);
  EXPECT_EQ(page_streams(whole), expected);
  EXPECT_EQ(page_streams(*copy_of(source)), expected);
}

TEST_F(WholeStreamsTest, AStreamWhoseLengthQpdfRecoveredIsReadAsQpdfReadsIt) {
  const fs::path source = dir_ / "input.pdf";
  testing::write_test_pdf(source, testing::numbered_pdf(2));
  std::string bytes;
  {
    std::ifstream in(source, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A length of zero, written in as many digits: every offset stays right.
  std::size_t length = bytes.find("/Length ");
  ASSERT_NE(length, std::string::npos);
  for (std::size_t i = length + 8; std::isdigit(static_cast<unsigned char>(bytes[i])); ++i) {
    bytes[i] = '0';
  }
  std::ofstream(source, std::ios::binary) << bytes;

  EXPECT_EQ(testing::page_texts(*copy_of(source)),
            (std::vector<std::string>{"Pagina 1", "Pagina 2"}));
}

// qpdf wraps what a stream provider throws as a std::runtime_error in one of
// its own ("error while getting stream data for ..."): the read's failure
// must come out of the write as the program's Error, with its code.
TEST_F(WholeStreamsTest, AFileCutShortAfterItOpenedFailsTheWriteWithTheReadsOwnError) {
  const fs::path source = dir_ / "input.pdf";
  testing::write_test_pdf(source, testing::numbered_pdf(2));
  OpenedPdf input = open_pdf(source).value();
  fs::resize_file(source, 16);
  std::shared_ptr<QPDF> target = new_empty_pdf();
  append_pages(*target, *input.pdf, input.pages, FormFields::kDrop);

  Status written = write_pdf_file(*target, dir_ / "copy.pdf");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::kSystem);
  EXPECT_EQ(written.error().code(), std::errc::io_error);
  EXPECT_EQ(written.error().text(), "ler input.pdf: " + error_text(written.error().code()));
  EXPECT_FALSE(fs::exists(dir_ / "copy.pdf"));
}

}  // namespace
}  // namespace velmora::tools
