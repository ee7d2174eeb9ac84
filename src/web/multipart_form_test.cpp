#include "web/multipart_form.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::web {
namespace {

// Hands `body` to the receiver in pieces of `piece` bytes, as the HTTP
// library does, and remembers how far it got.
struct Wire {
  std::string body;
  std::size_t piece = 4096;
  bool cut_short = false;
  std::size_t delivered = 0;

  RawBodyReader reader() {
    return [this](const BodyReceiver& receive) {
      for (std::size_t at = 0; at < body.size(); at += piece) {
        std::size_t size = std::min(piece, body.size() - at);
        delivered += size;
        if (!receive(body.data() + at, size)) return false;
      }
      return !cut_short;
    };
  }
};

std::string file_part(const std::string& name, const std::string& filename,
                      const std::string& content) {
  return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/pdf\r\n\r\n" + content + "\r\n";
}

std::string text_part(const std::string& name, const std::string& value) {
  return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(MultipartForm, SpoolsFilesWholeAndKeepsFieldsInOrder) {
  // Larger than one spool write, and not a multiple of a piece.
  std::string big(3 * (1 << 20) + 12345, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  Wire wire{file_part("pdfs", "b.pdf", big) + text_part("ordem[]", "b.pdf") +
            file_part("pdfs", "a.pdf", "%PDF-a") + text_part("ordem[]", "a.pdf") +
            text_part("senha", "") + "--B--\r\n"};
  Form form;
  read_multipart_form("B", wire.body.size(), wire.reader(), form);
  std::vector<UploadedFile*> files = form.files("pdfs");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->filename, "b.pdf");
  EXPECT_EQ(files[0]->content_type, "application/pdf");
  EXPECT_TRUE(files[0]->content.read_all() == big);
  EXPECT_EQ(files[1]->content.read_all(), "%PDF-a");
  EXPECT_EQ(form.fields("ordem[]"), (std::vector<std::string>{"b.pdf", "a.pdf"}));
  EXPECT_EQ(form.field("senha"), "");
}

TEST(MultipartForm, TheLimitCountsEveryByteOfTheBody) {
  // Headers, delimiters and preamble count as much as content does.
  const std::string body = std::string(1000, 'p') + "\r\n" + text_part("senha", "x") + "--B--\r\n";
  Wire at_limit{body, 7};
  Form form;
  read_multipart_form("B", body.size(), at_limit.reader(), form);
  EXPECT_EQ(form.field("senha"), "x");

  Wire over{body, 7};
  Form refused;
  EXPECT_THROW(read_multipart_form("B", body.size() - 1, over.reader(), refused), TooLargeError);
  // The read stops at the piece that passes the limit.
  EXPECT_LT(over.delivered, body.size() - 1 + 7);
  EXPECT_GE(over.delivered, body.size() - 1);
}

TEST(MultipartForm, MalformedOrCutShortBodiesFail) {
  const std::string bad = "--B\r\n" + std::string(9000, 'h') + std::string(100000, 'x');
  struct Case {
    const char* name;
    Wire wire;
  } cases[] = {
      {"malformed", {bad}},
      {"no close delimiter", {text_part("senha", "x")}},
      {"connection lost", {text_part("senha", "x") + "--B--\r\n", 4096, true}},
  };
  for (Case& c : cases) {
    Form form;
    try {
      read_multipart_form("B", 1 << 20, c.wire.reader(), form);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const TooLargeError&) {
      ADD_FAILURE() << c.name << ": too large";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "corpo multipart malformado") << c.name;
    }
    // The rest of a malformed body is still read, so that the connection
    // can carry the answer and the next request.
    EXPECT_EQ(c.wire.delivered, c.wire.body.size()) << c.name;
    EXPECT_FALSE(form.field("senha")) << c.name;
  }
}

}  // namespace
}  // namespace velmora::web
