// Uses each library of the Windows sysroot for real work, so that a library
// that links but misbehaves on Windows (missing data, crypto, sockets, wide
// paths) shows here before the program is built against it.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <zip.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <fstream>
#include <kainjow/mustache.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <thread>
#include <vector>
#include <vips/vips8>

namespace {

// ICU holds its text as UTF-16. The tests turn it into UTF-8 here so that it can be compared byte
// for byte with plain string literals.
std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A folder under the temporary directory with a non-ASCII name, removed at
// the end of the test.
class NonAsciiFolder {
 public:
  NonAsciiFolder()
      : path_(std::filesystem::temp_directory_path() /
              std::filesystem::path(u8"smoke relatório ção")) {
    // The name is fixed, so whatever an interrupted run left there is cleared first and each test
    // starts with an empty folder. Two runs at the same time would share it.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~NonAsciiFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// u8string() gives UTF-8 whatever the system code page is, but in char8_t. The bytes are copied
// one by one into the std::string that C interfaces such as zip_open take, and libzip reads that
// name as UTF-8 on Windows.
std::string path_utf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(Qpdf, WritesAnAes256PdfAndReadsItBackOnlyWithThePassword) {
  QPDF pdf;
  pdf.emptyPDF();
  // The page is made an indirect object of this document before it joins the page tree; false puts
  // it last rather than first.
  QPDFPageDocumentHelper(pdf).addPage(
      pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] >>")),
      false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // The first password opens the document as a user, the second as its owner. The last argument
  // encrypts the metadata too.
  writer.setR6EncryptionParameters("segredo", "dono", true, true, true, true, true, true,
                                   qpdf_r3p_full, true);
  writer.write();
  // The buffer can be fetched only after write(). QPDF reads from this memory without copying it,
  // so bytes must outlive both documents opened from data below.
  std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
  auto data = reinterpret_cast<const char*>(bytes->getBuffer());

  QPDF reread;
  reread.processMemoryFile("protected", data, bytes->getSize(), "segredo");
  EXPECT_TRUE(reread.isEncrypted());
  EXPECT_EQ(QPDFPageDocumentHelper(reread).getAllPages().size(), 1u);

  // A fresh document, as each QPDF object takes one input. "errada" is neither the user password
  // nor the owner password, so opening has to throw.
  QPDF wrong;
  EXPECT_THROW(wrong.processMemoryFile("protected", data, bytes->getSize(), "errada"), QPDFExc);
}

TEST(Libzip, WritesAnArchiveUnderANonAsciiPathAndReadsItBack) {
  NonAsciiFolder folder;
  std::filesystem::path archive = folder.path() / std::filesystem::path(u8"páginas.zip");
  const std::string content = "conteúdo da página";

  int error = 0;
  zip_t* out = zip_open(path_utf8(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(out, nullptr) << "zip_open error " << error;
  // The last 0 leaves the memory with the caller. libzip reads it only in zip_close, so content
  // has to stay alive and unchanged until then.
  zip_source_t* source = zip_source_buffer(out, content.data(), content.size(), 0);
  // Once this succeeds the archive owns source, which must not be freed here. The flag marks the
  // entry's name as UTF-8.
  ASSERT_GE(zip_file_add(out, "página 1.txt", source, ZIP_FL_ENC_UTF_8), 0);
  // Nothing is written to disk before this call, so its result is what tells whether the archive
  // was made.
  ASSERT_EQ(zip_close(out), 0);
  // Seen through the wide Windows API: the UTF-8 name reached the disk intact.
  ASSERT_TRUE(std::filesystem::exists(archive));

  zip_t* in = zip_open(path_utf8(archive).c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(in, nullptr) << "zip_open error " << error;
  zip_int64_t index = zip_name_locate(in, "página 1.txt", ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0);
  zip_file_t* entry = zip_fopen_index(in, index, 0);
  ASSERT_NE(entry, nullptr);
  // One byte more than expected, so that an entry that is too long is noticed instead of cut. The
  // content is 20 bytes in UTF-8 and the buffer 21, so a longer entry would give 21 and fail the
  // size check.
  std::string read(content.size() + 1, '\0');
  zip_int64_t n = zip_fread(entry, read.data(), read.size());
  zip_fclose(entry);
  zip_close(in);
  ASSERT_EQ(n, static_cast<zip_int64_t>(content.size()));
  // Drops the spare byte, which would otherwise count in the string comparison.
  read.resize(n);
  EXPECT_EQ(read, content);
}

TEST(Vips, EncodesAndDecodesEachFormatItIsBuiltFor) {
  ASSERT_EQ(VIPS_INIT("sysroot_smoke_test"), 0) << vips_error_buffer();
  // Arithmetic in libvips turns the 8-bit black image into floating point, so it is cast back to 8
  // bits per band before it is encoded.
  vips::VImage image = (vips::VImage::black(12, 8, vips::VImage::option()->set("bands", 3)) + 128)
                           .cast(VIPS_FORMAT_UCHAR);
  // The suffix alone chooses the encoder, so a format left out of the build fails in its own round
  // and the trace names it.
  for (const char* suffix : {".png", ".jpg", ".webp", ".tif"}) {
    SCOPED_TRACE(suffix);
    void* buffer = nullptr;
    size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size);
    // The image refers to buffer without copying it, and pixels are decoded when they are needed.
    // The buffer can therefore be released only after avg() has read them.
    vips::VImage decoded = vips::VImage::new_from_buffer(buffer, size, "");
    EXPECT_EQ(decoded.width(), 12);
    EXPECT_EQ(decoded.height(), 8);
    // JPEG and WebP are lossy here, so the mean may be off by up to 2 from the 128 painted above.
    EXPECT_NEAR(decoded.avg(), 128, 2);
    g_free(buffer);
  }
  // A 1x1 GIF, read by libvips's built-in loader.
  static const unsigned char kGif[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
      0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  vips::VImage gif = vips::VImage::new_from_buffer(kGif, sizeof kGif, "");
  EXPECT_EQ(gif.width(), 1);
  // libvips records which loader opened the image. This tells its own GIF loader from another one
  // that could read the same bytes.
  EXPECT_STREQ(gif.get_string("vips-loader"), "gifload_buffer");
}

TEST(Icu, UsesItsLinkedDataForCaseNormalizationConversionAndCollation) {
  // The root locale keeps language-specific case rules, such as the Turkish dotted i, out of the
  // result.
  EXPECT_EQ(utf8(icu::UnicodeString::fromUTF8("AÇÃO Ñ").toLower(icu::Locale::getRoot())), "ação ñ");

  // ICU functions return at once when status already holds a failure, so it is reset before each
  // group of calls.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // Compatibility decomposition splits the single ligature character into "f" and "i", and "ç"
  // into "c" followed by the combining cedilla U+0327.
  EXPECT_EQ(utf8(nfkd->normalize(icu::UnicodeString::fromUTF8("ﬁç"), status)), "fic\u0327");

  status = U_ZERO_ERROR;
  UConverter* cp1252 = ucnv_open("windows-1252", &status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  char bytes[8] = {};
  icu::UnicodeString text = icu::UnicodeString::fromUTF8("ç€");
  int32_t n =
      ucnv_fromUChars(cp1252, bytes, sizeof bytes, text.getBuffer(), text.length(), &status);
  // Closed before the status is checked, because a failed ASSERT returns from the test and would
  // leave the converter open.
  ucnv_close(cp1252);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // Two characters give n = 2: "ç" becomes E7 and "€" becomes 80, a place that Latin-1 does not
  // give to the euro sign.
  EXPECT_EQ(std::string(bytes, n), "\xe7\x80");

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale("pt", "BR"), status));
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // By code point "é" (U+00E9) comes after "f" (U+0066). Only real collation data puts it before,
  // next to "e".
  EXPECT_EQ(collator->compare(icu::UnicodeString::fromUTF8("é"), icu::UnicodeString("f")),
            UCOL_LESS);
}

TEST(HeaderOnly, JsonAndMustacheKeepUtf8) {
  nlohmann::json parsed = nlohmann::json::parse(R"({"nome": "João", "páginas": [1, 2]})");
  EXPECT_EQ(parsed["nome"], "João");
  EXPECT_EQ(parsed["páginas"].size(), 2u);

  // Double braces escape HTML in the value, which must leave the bytes of "ã" alone.
  kainjow::mustache::mustache page("Olá, {{nome}}!");
  kainjow::mustache::data data;
  data.set("nome", parsed["nome"].get<std::string>());
  EXPECT_EQ(page.render(data), "Olá, João!");
}

// libcurl may deliver a body in several pieces, so each is appended. Returning any other count
// than the one received would make libcurl abort the transfer.
size_t append_to_string(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A Boost.Asio listener on loopback in its own std::thread, answering one
// HTTP request, fetched with libcurl.
TEST(AsioAndCurl, FetchFromAnAsioServerOnLoopback) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  asio::io_context io;
  // Port 0 lets the system pick a free one, read back below for the URL. The acceptor listens from
  // here on, so a client that connects before accept() runs waits in the queue.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const unsigned short port = acceptor.local_endpoint().port();
  std::thread serving([&] {
    tcp::socket socket(io);
    acceptor.accept(socket);
    asio::streambuf request;
    // A GET has no body, so the blank line that closes its headers ends the request.
    asio::read_until(socket, request, "\r\n\r\n");
    const std::string body = "pronto ✅";
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    asio::write(socket, asio::buffer(answer));
  });

  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  // Only the TLS backend's name is checked; the transfer below is plain HTTP.
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos);

  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  CURL* curl = curl_easy_init();
  std::string body;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ping";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_global_cleanup();

  // Joined before the result is asserted, since a failed ASSERT returns from the test and
  // destroying a thread not yet joined ends the whole process.
  serving.join();
  ASSERT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "pronto ✅");
}

}  // namespace
