/*
 * Checks the parser by outcome: a body is reduced to one string per part, or to a single failure
 * marker, and must give the same result wherever it is cut. A table of bodies runs whole, byte by
 * byte and with each possible single cut, which exercises the bytes the parser holds back between
 * feeds. Two further tests cover failure that lasts and the reading of the boundary from a content
 * type.
 */
#include "http/multipart_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::http {
namespace {

// Has no "|", while each part string has at least three, so it cannot be mistaken for a part. An
// empty list could not serve as the marker, because it is the right result for a form without
// fields.
constexpr const char* kMalformed = "malformed";

// Parses `body` fed in the pieces that `cuts` mark; each part as
// "name|filename|content type|content", or kMalformed.
std::vector<std::string> parse(const std::string& body, const std::vector<std::size_t>& cuts) {
  std::vector<std::string> parts;
  MultipartParser parser(
      "B",
      [&](const PartHead& h) {
        // Content is appended after the last bar, so a part without content keeps its head alone,
        // as in "t|||".
        parts.push_back(h.name + "|" + h.filename + "|" + h.content_type + "|");
      },
      [&](std::string_view content) {
        EXPECT_FALSE(content.empty());
        parts.back().append(content);
      });
  std::size_t from = 0;
  bool ok = true;
  // Cuts are offsets into the body in ascending order; the bytes after the last one are fed below
  // the loop.
  for (std::size_t cut : cuts) {
    // feed() stands before `&& ok` so that it still runs after a failure; the other order would
    // skip the remaining pieces.
    ok = parser.feed(std::string_view(body).substr(from, cut - from)) && ok;
    from = cut;
  }
  ok = parser.feed(std::string_view(body).substr(from)) && ok;
  // Covers two failures: bytes the parser rejected, and a body it accepted that never reached its
  // close delimiter. "--B \r\n" is of the second kind, as it is taken for preamble.
  if (!ok || !parser.complete()) return {kMalformed};
  return parts;
}

// The first delimiter takes five bytes, which the case with a blank after it drops through
// substr(5) to put its own in front.
const std::string kText =
    "--B\r\nContent-Disposition: form-data; name=\"senha\"\r\n\r\nsegredo\r\n";

// Each header line must bring its own CRLF; the one added here is the blank line that ends the
// headers.
std::string with_head(const std::string& header_lines, const std::string& content = "x") {
  return "--B\r\n" + header_lines + "\r\n" + content + "\r\n--B--\r\n";
}

// With `name="` and the closing quote, the text around a name takes 39 bytes. A name of 8192 - 39
// therefore gives a line of exactly 8192, the longest accepted.
std::string disposition(const std::string& parameters) {
  return "Content-Disposition: form-data; " + parameters + "\r\n";
}

TEST(MultipartParser, ReadsPartsWhereverTheBodyIsCut) {
  struct Case {
    const char* name;
    std::string body;
    // A disposition that cannot be read leaves the head empty but keeps the part, hence "|||x".
    // With `name="f"; x="y"`, what follows the first two quotes is not a valid ending, so the name
    // runs to the last quote and becomes `f"; x="y`.
    std::vector<std::string> parts;
  } cases[] = {
      {"a field and a file",
       kText + "--B\r\n" + disposition("name=\"pdf\"; filename=\"a.pdf\"") +
           "Content-Type: application/pdf\r\n\r\n%PDF\r\n\r\n--\r\n--B--\r\n",
       {"senha|||segredo", "pdf|a.pdf|application/pdf|%PDF\r\n\r\n--"}},
      {"preamble and epilogue", "lixo\r\n" + kText + "--B--\r\nfim --B\r\n", {"senha|||segredo"}},
      {"close delimiter at the very end", kText + "--B--", {"senha|||segredo"}},
      {"delimiter look-alikes in the content",
       with_head(disposition("name=\"t\""), "a--B\r\n-B\r\r\n--\n--B\r"),
       {"t|||a--B\r\n-B\r\r\n--\n--B\r"}},
      {"empty content", with_head(disposition("name=\"t\""), ""), {"t|||"}},
      {"a part with no disposition", with_head("Content-Type: text/plain\r\n"), {"||text/plain|x"}},
      {"other headers say nothing",
       with_head(disposition("name=\"t\"") + "X-Outro: y\r\ncontent-type:\t image/png \r\n"),
       {"t||image/png|x"}},
      {"names are compared without case",
       with_head("content-disposition:FORM-DATA;NAME=\"t\";FileName=\"a.png\"  \r\n"),
       {"t|a.png||x"}},
      {"UTF-8 file name",
       with_head(disposition("name=\"f\"; filename=\"relatório 日本.pdf\"")),
       {"f|relatório 日本.pdf||x"}},
      {"quote inside the file name",
       with_head(disposition("name=\"f\"; filename=\"a\"b.pdf\"")),
       {"f|a\"b.pdf||x"}},
      {"escapes stay as sent",
       with_head(disposition("name=\"f\"; filename=\"a\\\"b%22.pdf\"")),
       {"f|a\\\"b%22.pdf||x"}},
      {"encoded name alone is ignored",
       with_head(disposition("name=\"f\"; filename*=UTF-8''%C3%A9.pdf")),
       {"f|||x"}},
      {"encoded name after the plain one",
       with_head(disposition("name=\"f\"; filename=\"a.pdf\"; filename*=UTF-8''%C3%A9.pdf")),
       {"f|a.pdf||x"}},
      {"unknown parameters end up in the name",
       with_head(disposition("name=\"f\"; x=\"y\"")),
       {"f\"; x=\"y|||x"}},
      {"unbalanced quote", with_head(disposition("name=\"f\"; filename=\"a.pdf")), {"|||x"}},
      {"name after the file name",
       with_head(disposition("filename=\"a.pdf\"; name=\"f\"")),
       {"|||x"}},
      {"another disposition type",
       with_head("Content-Disposition: attachment; name=\"f\"\r\n"),
       {"|||x"}},
      {"header line at the longest",
       with_head(disposition("name=\"" + std::string(8192 - 39, 'n') + "\"")),
       {std::string(8192 - 39, 'n') + "|||x"}},
      {"header line too long",
       with_head(disposition("name=\"" + std::string(8192, 'n') + "\"")),
       {kMalformed}},
      {"header that never ends", "--B\r\n" + std::string(9000, 'h'), {kMalformed}},
      {"no close delimiter", kText, {kMalformed}},
      {"cut after a delimiter", kText + "--B\r\n", {kMalformed}},
      {"cut inside the close delimiter", kText + "--B-", {kMalformed}},
      {"bytes after the close delimiter", kText + "--B--x\r\n", {kMalformed}},
      {"bytes after a delimiter", kText + "--Bz\r\n--B--\r\n", {kMalformed}},
      {"blank after the first delimiter", "--B \r\n" + kText.substr(5) + "--B--\r\n", {kMalformed}},
      {"line feeds only",
       "--B\nContent-Disposition: form-data; name=\"t\"\n\nx\n--B--\n",
       {kMalformed}},
      {"a form without fields: the close delimiter alone", "--B--\r\n", {}},
      {"the close delimiter alone, without its line break", "--B--", {}},
      {"a close delimiter alone cut short", "--B-", {kMalformed}},
      {"empty body", "", {kMalformed}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.body, {}), c.parts) << c.name << ", whole";
    std::vector<std::size_t> bytes;
    // An empty body gives no cuts, so both loops leave it alone and it is parsed whole twice.
    for (std::size_t i = 1; i < c.body.size(); ++i) bytes.push_back(i);
    EXPECT_EQ(parse(c.body, bytes), c.parts) << c.name << ", a byte at a time";
    // A cut inside "\r\n--B" makes the parser report the content before it and hold the partial
    // delimiter for the next feed. Each cut parses the body again, so time grows with the square
    // of its length.
    for (std::size_t cut = 1; cut < c.body.size(); ++cut) {
      EXPECT_EQ(parse(c.body, {cut}), c.parts) << c.name << ", cut at " << cut;
    }
  }
}

TEST(MultipartParser, FailsForGoodOnceMalformed) {
  MultipartParser parser(
      "B", [](const PartHead&) {}, [](std::string_view) {});
  EXPECT_FALSE(parser.feed("--B\r\n" + std::string(9000, 'h')));
  // This piece contains a close delimiter, but feed() returns before looking at it once the parser
  // has failed.
  EXPECT_FALSE(parser.feed("\r\n\r\nx\r\n--B--\r\n"));
  EXPECT_FALSE(parser.complete());
}

// The parameter name matches in either case but only at the start of a parameter, so "xboundary"
// is passed over. Quotes come off before the test for emptiness, which is why `""` gives nullopt
// as well.
TEST(MultipartBoundary, ComesFromTheContentTypeParameter) {
  struct Case {
    const char* type;
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryx7", "----WebKitFormBoundaryx7"},
      {"multipart/form-data;boundary=\"a b\"", "a b"},
      {"multipart/form-data; charset=utf-8; BOUNDARY=z ; x=y", "z"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"\"", std::nullopt},
      {"multipart/form-data; xboundary=z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(multipart_boundary(c.type), c.boundary) << c.type;
}

}  // namespace
}  // namespace velmora::http
