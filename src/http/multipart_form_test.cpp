/*
 * Feeds hand-built bodies with the boundary B to the form reader, then checks what reaches the
 * Form, what lands on disk and how failures come out. Bodies are made by joining part strings and
 * adding the close delimiter by hand, or leaving it out to get a cut body. The fixture gives each
 * test a spool folder of its own, so the number of files in it shows what the reader wrote.
 */
#include "http/multipart_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/crypto.h"

namespace velmora::http {
namespace {

namespace fs = std::filesystem;

std::string file_part(const std::string& name, const std::string& filename,
                      const std::string& content) {
  // The CRLF after the content belongs to the delimiter of whatever follows, so it never shows up
  // in the content read back.
  return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/pdf\r\n\r\n" + content + "\r\n";
}

std::string text_part(const std::string& name, const std::string& value) {
  return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

class MultipartFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spool_ = fs::temp_directory_path() / ("multipart_form_test_" + random_hex_token(8));
    fs::create_directories(spool_);
  }
  void TearDown() override { fs::remove_all(spool_); }

  // Feeds `body` in pieces of `piece` bytes until the reader stops taking
  // them; gives finish()'s outcome, or success when the reader stopped.
  Status read(const std::string& body, const FormPolicy& policy, Form& form,
              std::size_t piece = 4096, bool* refused = nullptr) {
    MultipartFormReader reader("B", policy, spool_, form);
    for (std::size_t at = 0; at < body.size(); at += piece) {
      if (!reader.feed(std::string_view(body).substr(at, piece))) {
        if (refused) *refused = reader.too_large();
        // finish() is not called on this path, so no text field joins the form; a caller tells
        // refusal from success only through `refused`.
        return {};
      }
    }
    if (refused) *refused = false;
    return reader.finish();
  }

  std::size_t spool_files() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(spool_), fs::directory_iterator()));
  }

  fs::path spool_;
  const FormPolicy merge_{{{"pdfs", 50}}};
};

TEST_F(MultipartFormTest, SpoolsFilesWholeAndKeepsFieldsInOrder) {
  // Larger than one read, and not a multiple of a piece.
  std::string big(3 * (1 << 20) + 12345, '\0');
  // The values repeat every 251 bytes, which does not divide 4096, so a lost or swapped piece
  // shows up as a mismatch. Neighbours differ by 7, so a carriage return (13) is followed by 20
  // and the content cannot contain a delimiter by chance.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  const std::string body = file_part("pdfs", "b.pdf", big) + text_part("ordem[]", "b.pdf") +
                           file_part("pdfs", "a.pdf", "%PDF-a") + text_part("ordem[]", "a.pdf") +
                           text_part("senha", "") + "--B--\r\n";
  // Seven bytes split headers and delimiters over several feeds, while the last size hands over
  // the whole body in one.
  for (std::size_t piece : {std::size_t{7}, std::size_t{4096}, body.size()}) {
    Form form;
    ASSERT_TRUE(read(body, merge_, form, piece)) << piece;
    std::vector<UploadedFile*> files = form.files("pdfs");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->filename, "b.pdf");
    EXPECT_EQ(files[0]->content_type, "application/pdf");
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(files[0]->content.read_all().value() == big);
    EXPECT_EQ(files[0]->content.measure().value(), big.size());
    EXPECT_EQ(files[1]->content.read_all().value(), "%PDF-a");
    EXPECT_EQ(form.fields("ordem[]"), (std::vector<std::string>{"b.pdf", "a.pdf"}));
    // The parser reports no empty slices, so add_content() never runs for this field; it exists
    // because start_part() had already listed it.
    EXPECT_EQ(form.field("senha"), "");
  }
  // The spool files go with the form.
  EXPECT_EQ(spool_files(), 0u);
}

TEST_F(MultipartFormTest, FilesBeyondWhatTheRouteTakesAreCountedButNotKept) {
  const FormPolicy protect{{{"pdf", 1}}};
  std::string body = file_part("pdf", "a.pdf", "%PDF-a") + file_part("pdf", "b.pdf", "%PDF-b") +
                     file_part("anexo", "c.pdf", "%PDF-c") + text_part("senha", "segredo");
  for (int i = 0; i < 2000; ++i) body += file_part("pdf", "x.pdf", "x");
  body += "--B--\r\n";
  Form form;
  // Built directly rather than through read(), so that the folder can be inspected before
  // finish().
  MultipartFormReader reader("B", protect, spool_, form);
  ASSERT_TRUE(reader.feed(body));
  // Only the one kept file was ever written.
  EXPECT_EQ(spool_files(), 1u);
  ASSERT_TRUE(reader.finish());
  ASSERT_EQ(form.files("pdf").size(), 1u);
  EXPECT_EQ(form.file("pdf")->content.read_all().value(), "%PDF-a");
  // One kept file, the second one, and the 2000 from the loop: skipped files count too.
  EXPECT_EQ(form.file_count("pdf"), 2002u);
  // No policy entry has this name, so start_part() returns before it adds or counts anything.
  EXPECT_FALSE(form.has_file("anexo"));
  EXPECT_EQ(form.field("senha"), "segredo");
}

TEST_F(MultipartFormTest, APartIsAFileOnlyWhenItsDispositionNamesOne) {
  const std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"senha\"\r\n"
      "Content-Type: text/plain\r\n\r\nsegredo\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename*=UTF-8''a%C3%A7.pdf\r\n"
      "\r\n%PDF\r\n--B--\r\n";
  Form form;
  // A temporary policy is enough here: the reader that refers to it is gone when read() returns.
  ASSERT_TRUE(read(body, FormPolicy{{{"pdf", 2}}}, form));
  EXPECT_EQ(form.field("senha"), "segredo");
  EXPECT_FALSE(form.has_file("senha"));
  // An empty file input still sends a file part, with an empty name.
  ASSERT_EQ(form.files("pdf").size(), 2u);
  // The third part also has an empty filename, since an encoded name makes it a file but is not
  // decoded.
  EXPECT_EQ(form.files("pdf")[0]->filename, "");
  EXPECT_EQ(form.files("pdf")[1]->content.read_all().value(), "%PDF");
}

TEST_F(MultipartFormTest, TextFieldsOverTheirLimitsAreRefused) {
  const FormPolicy sign_in{{}, 64 << 10};
  struct Case {
    const char* name;
    std::string body;
    bool refused;
  } cases[] = {
      {"a field at the limit", text_part("email", std::string(64 << 10, 'a')) + "--B--\r\n", false},
      {"a field over it", text_part("email", std::string((64 << 10) + 1, 'a')) + "--B--\r\n", true},
      {"many fields, each within it",
       [] {
         std::string body;
         // Each field costs 61440 bytes of value, 7 of name and 64 of overhead, 61511 in all. 68
         // of them come to 4182748, under the 4194304 allowed, so the 69th is refused though no
         // single field is too long.
         for (int i = 0; i < 80; ++i) body += text_part("ordem[]", std::string(60 << 10, 'a'));
         return body + "--B--\r\n";
       }(),
       true},
      {"many empty fields",
       [] {
         std::string body;
         // Only the fixed overhead counts here, so the 65537th field crosses the shared limit.
         for (int i = 0; i < 100000; ++i) body += text_part("", "");
         return body + "--B--\r\n";
       }(),
       true},
  };
  for (const Case& c : cases) {
    Form form;
    bool refused = false;
    (void)read(c.body, sign_in, form, 65536, &refused);
    EXPECT_EQ(refused, c.refused) << c.name;
  }
}

TEST_F(MultipartFormTest, MalformedOrCutShortBodiesFail) {
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"malformed", "--B\r\n" + std::string(9000, 'h') + std::string(100000, 'x')},
      {"no close delimiter", text_part("senha", "x")},
      {"cut inside a file", file_part("pdfs", "a.pdf", "%PDF") + "--B\r\nContent-Dis"},
  };
  for (const Case& c : cases) {
    Form form;
    // Starts as true so that the check below passes only when read() took the whole body and
    // cleared it. The first case fails the parser in its third piece, and the 24 pieces left must
    // still be accepted.
    bool refused = true;
    // The rest of a malformed body is still taken, so that the connection
    // can carry the answer and the next request.
    Status read_body = read(c.body, merge_, form, 4096, &refused);
    EXPECT_FALSE(refused) << c.name;
    ASSERT_FALSE(read_body) << c.name;
    EXPECT_EQ(read_body.error().kind(), ErrorKind::kInvalid) << c.name;
    EXPECT_EQ(read_body.error().text(), "corpo multipart malformado") << c.name;
    // The second case read this field's value before the body broke off; finish() returns its
    // error before moving any text field into the form.
    EXPECT_FALSE(form.field("senha")) << c.name;
  }
}

}  // namespace
}  // namespace velmora::http
