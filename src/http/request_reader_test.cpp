/*
 * Tests RequestReader by feeding it inputs cut into pieces, the way a connection would. read()
 * runs one input to a final state or to its end and sums up the result as an Outcome;
 * expect_read() repeats this for three piece sizes against one expected Outcome, so a table case
 * also checks that the cuts do not matter. Two tests are such tables, for general requests and for
 * chunked bodies; two drive the reader directly, for a dropped body and for pipelining. The
 * fixture gives each test its own spool folder.
 */
#include "http/request_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/crypto.h"

namespace velmora::http {
namespace {

namespace fs = std::filesystem;
using State = RequestReader::State;

// What one read gave, in a form a table can hold: the state it ended in, and
// for a request "METHOD path" with the values the case looks at.
struct Outcome {
  // The order of the members matters: the tables fill an Outcome by position, up to
  // wants_continue, and omitted trailing ones keep their defaults.
  State state = State::kHead;
  std::string request;   // "GET /a b?x=1" -> "GET /a b"
  std::string detail;    // query x, field senha, first file's content: "x=1 senha=s file=%PDF"
  std::size_t used = 0;  // bytes of the input the request took
  int bad_status = 0;
  bool keep_alive = false;
  bool wants_continue = false;
  // The most bytes a feed left unused while the reader was in a body (a
  // connection would hold them), and while it was in a head.
  std::size_t unused_in_body = 0;
  std::size_t unused_in_head = 0;
};

class RequestReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spool_ = fs::temp_directory_path() / ("request_reader_test_" + random_hex_token(8));
    fs::create_directories(spool_);
  }
  void TearDown() override { fs::remove_all(spool_); }

  // Feeds `input` the way a connection does, `piece` bytes at a time on top
  // of what is still unused, until the reader stops in a final state.
  Outcome read(const std::string& input, std::size_t piece, ReaderLimits limits = {}) {
    RequestReader reader(
        limits,
        [](const Request&) {
          // One "pdf" file may be kept; a second one, or a file of another field, would only be
          // counted.
          return FormPolicy{{{"pdf", 1}}};
        },
        spool_);
    Outcome out;
    std::size_t begin = 0;
    std::size_t end = 0;
    while (true) {
      out.used = begin;
      // The range from begin to end has arrived but is not used yet. The first feed is empty, and
      // each round offers the leftover again with up to `piece` new bytes behind it. With pieces
      // of 7, if the first 7 bytes yield 5 used, the next range runs from 5 to 14.
      begin += reader.feed(std::string_view(input).substr(begin, end - begin));
      out.used = begin;
      State state = reader.state();
      if (state == State::kBody) out.unused_in_body = std::max(out.unused_in_body, end - begin);
      if (state == State::kHead) out.unused_in_head = std::max(out.unused_in_head, end - begin);
      if (state != State::kHead && state != State::kBody) break;
      // Everything was offered and no final state came, so an unfinished request ends up reported
      // as kHead or kBody instead of looping forever.
      if (end == input.size()) break;
      end = std::min(input.size(), end + piece);
    }
    out.state = reader.state();
    // Read before take(), which resets the status and the flag.
    out.bad_status = reader.bad_status();
    out.wants_continue = reader.wants_continue();
    if (out.state == State::kDone || out.state == State::kRefused) {
      ReadRequest read = reader.take();
      out.keep_alive = read.keep_alive;
      Request& r = read.request;
      out.request = r.method() + " " + r.path();
      if (auto x = r.query("x")) out.detail += "x=" + *x + " ";
      if (out.state == State::kDone) {
        try {
          // Throws when the body was malformed. The message then goes into the detail, which lets
          // a table case expect a failure.
          Form& form = r.form();
          if (auto senha = form.field("senha")) out.detail += "senha=" + *senha + " ";
          if (UploadedFile* file = form.file("pdf")) {
            out.detail += "file=" + file->content.read_all().value() + " ";
          }
        } catch (const std::exception& e) {
          out.detail += std::string("failure=") + e.what() + " ";
        }
      }
      if (!out.detail.empty()) out.detail.pop_back();
    }
    return out;
  }

  // Reads `input` in pieces of 1, 7 and all of it, each time expecting `want`.
  void expect_read(const char* name, const std::string& input, const Outcome& want) {
    // Single bytes cut at every place, 7 cuts lines and delimiters at shifting places, and the
    // full size offers everything in one feed.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, input.size()}) {
      Outcome got = read(input, piece);
      std::string where = std::string(name) + ", pieces of " + std::to_string(piece);
      EXPECT_EQ(got.state, want.state) << where;
      EXPECT_EQ(got.request, want.request) << where;
      EXPECT_EQ(got.detail, want.detail) << where;
      EXPECT_EQ(got.bad_status, want.bad_status) << where;
      EXPECT_EQ(got.keep_alive, want.keep_alive) << where;
      EXPECT_EQ(got.wants_continue, want.wants_continue) << where;
      // Requests that end where their body ends take all of the input.
      std::size_t used = want.used ? want.used : input.size();
      // An expected `used` of 0 means the whole input in kDone and is not checked in other states.
      // Cases with bytes after their request, or refused before their body, give the count.
      if (want.state == State::kDone || want.used) {
        EXPECT_EQ(got.used, used) << where;
      }
      // Nothing waits in the connection for a line to end.
      EXPECT_EQ(got.unused_in_body, 0u) << where;
      // What a connection must hold of an unfinished head stays below the default head limit of
      // ReaderLimits.
      EXPECT_LT(got.unused_in_head, std::size_t{64} << 10) << where;
    }
  }

  fs::path spool_;
};

const std::string kHost = "Host: 127.0.0.1:5000\r\n";

// Content-Length always matches `body`. `extra` must be whole header lines, each ended by CRLF, as
// the empty line follows it directly.
std::string post(const std::string& type, const std::string& body, const std::string& extra = "") {
  return "POST /proteger HTTP/1.1\r\n" + kHost + "Content-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// These 169 bytes hold a four-byte file and a text field, which read() reports as "senha=s
// file=%PDF".
const std::string kMultipart =
    "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"a.pdf\"\r\n"
    "Content-Type: application/pdf\r\n\r\n%PDF\r\n"
    "--B\r\nContent-Disposition: form-data; name=\"senha\"\r\n\r\ns\r\n--B--\r\n";

// Cuts `body` into chunks of 10 bytes, so that delimiters and part headers span chunks. A full
// chunk takes 15 bytes: "a", CRLF, ten bytes, CRLF. kMultipart gives 16 of these and one of size
// 9, then the zero chunk and an empty trailer.
std::string chunked(const std::string& body) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += 10) {
    std::string piece = body.substr(at, 10);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    out += std::string(size) + "\r\n" + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(RequestReaderTest, ReadsEachRequestWhereverItsBytesAreCut) {
  const std::string get = "GET /a%20b?x=1&y=2 HTTP/1.1\r\n" + kHost + "\r\n";
  // Declares 200 MiB and one byte (200 * 1048576 + 1), so the case needs no body of that size.
  const std::string too_long =
      "POST /proteger HTTP/1.1\r\n" + kHost + "Content-Length: 209715201\r\n\r\n";
  struct Case {
    const char* name;
    std::string input;
    // get.size() shows that a second request is left alone, and too_long.size() that no byte after
    // the head is used. The input that is not HTTP gives its length, 21, because it holds zero
    // bytes, at which a plain literal would end.
    Outcome expected;
  } cases[] = {
      {"a GET, its path decoded", get, {State::kDone, "GET /a b", "x=1", get.size(), 0, true}},
      {"the first of two pipelined requests",
       get + get,
       {State::kDone, "GET /a b", "x=1", get.size(), 0, true}},
      {"HTTP/1.0 ends its connection",
       "GET / HTTP/1.0\r\n\r\n",
       {State::kDone, "GET /", "", 0, 0, false}},
      {"Connection: close",
       "GET / HTTP/1.1\r\n" + kHost + "Connection: close\r\n\r\n",
       {State::kDone, "GET /", "", 0, 0, false}},
      {"a URL-encoded form",
       post("application/x-www-form-urlencoded", "senha=a%C3%A7+b"),
       {State::kDone, "POST /proteger", "senha=aç b", 0, 0, true}},
      {"a multipart form",
       post("multipart/form-data; boundary=B", kMultipart),
       {State::kDone, "POST /proteger", "senha=s file=%PDF", 0, 0, true}},
      {"a chunked multipart form",
       "POST /proteger HTTP/1.1\r\n" + kHost +
           "Content-Type: multipart/form-data; boundary=B\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(kMultipart),
       {State::kDone, "POST /proteger", "senha=s file=%PDF", 0, 0, true}},
      {"a multipart form without a boundary",
       post("multipart/form-data", kMultipart),
       {State::kDone, "POST /proteger", "failure=corpo multipart malformado", 0, 0, true}},
      {"a body that waits for 100 Continue",
       post("application/x-www-form-urlencoded", "senha=s", "Expect: 100-continue\r\n"),
       {State::kDone, "POST /proteger", "senha=s", 0, 0, true, true}},
      {"a body declared over the limit",
       too_long + "xxxx",
       {State::kRefused, "POST /proteger", "", too_long.size(), 0, false}},
      {"a URL-encoded body over 1 MiB",
       post("application/x-www-form-urlencoded", std::string((1 << 20) + 1, 'a')),
       {State::kRefused, "POST /proteger", "", 0, 0, false}},
      {"a head over 64 KiB",
       "GET / HTTP/1.1\r\n" + kHost + "X-Filler: " + std::string(65536, 'a') + "\r\n\r\n",
       {State::kBad, "", "", 0, 431}},
      {"not HTTP",
       std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 hello\r\n\r\n", 21),
       {State::kBad, "", "", 0, 400}},
  };
  for (const Case& c : cases) expect_read(c.name, c.input, c.expected);
}

// `codings` is written as it stands and `body` must bring its own chunk framing, so a case can
// make either one wrong.
std::string chunked_post(const std::string& codings, const std::string& body,
                         const std::string& extra = "") {
  return "POST /proteger HTTP/1.1\r\n" + kHost +
         "Content-Type: multipart/form-data; boundary=B\r\nTransfer-Encoding: " + codings + "\r\n" +
         extra + "\r\n" + body;
}

// `data` as one chunk whose size line, extension included, is `line` bytes.
std::string chunk_with_line_of(std::size_t line, const std::string& data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx;x=", data.size());
  std::string head = size;
  // `line` excludes the CRLF and must not be less than the length of `head`, or the subtraction
  // wraps around. For 4096 and the 169 bytes of kMultipart, `head` is "a9;x=", 5 bytes, and 4091
  // letters fill the line.
  return head + std::string(line - head.size(), 'a') + "\r\n" + data + "\r\n";
}

// Trailer field lines of about 1 KiB each, `bytes` in all at least.
std::string trailer_of(std::size_t bytes) {
  // Each line takes 1011 bytes with its CRLF. For 60 KiB (61440) that makes 61 lines or 61671
  // bytes, still under the 64 KiB limit.
  std::string out;
  while (out.size() < bytes) out += "X-Final: " + std::string(1000, 'b') + "\r\n";
  return out;
}

TEST_F(RequestReaderTest, FramesChunkedBodiesWithinTheirLimits) {
  const std::string form = "senha=s file=%PDF";
  const std::string whole = chunked_post("chunked", chunked(kMultipart));
  const std::string get = "GET /keepalive HTTP/1.1\r\n" + kHost + "\r\n";
  const std::string trailer_60k = trailer_of(60 << 10);
  struct Case {
    const char* name;
    std::string input;
    // The trailer cases cut the final CRLF off chunked(kMultipart) and put their lines in its
    // place; the 60 KiB one adds the CRLF again, hence the - 2 and + 2 in its count. The cut at 60
    // bytes keeps four whole chunks of 15 bytes before a last chunk of its own. The size of 17 hex
    // digits is 2^64, the first value that does not fit in 64 bits.
    Outcome expected;
  } cases[] = {
      {"chunked in another case, among blanks and empty list elements",
       chunked_post(" , Chunked ,", chunked(kMultipart)),
       {State::kDone, "POST /proteger", form, 0, 0, true}},
      {"chunked, gzip: a coding this server cannot read",
       chunked_post("chunked, gzip", chunked(kMultipart)),
       {State::kBad, "", "", 0, 400}},
      {"gzip, chunked",
       chunked_post("gzip, chunked", chunked(kMultipart)),
       {State::kBad, "", "", 0, 400}},
      {"gzip alone", chunked_post("gzip", kMultipart), {State::kBad, "", "", 0, 400}},
      {"chunked twice",
       chunked_post("chunked, chunked", chunked(kMultipart)),
       {State::kBad, "", "", 0, 400}},
      {"chunked and a length",
       chunked_post("chunked", chunked(kMultipart), "Content-Length: 9\r\n"),
       {State::kBad, "", "", 0, 400}},
      {"a chunk-size line of 4 KiB, its extension included",
       chunked_post("chunked", chunk_with_line_of(4096, kMultipart) + "0\r\n\r\n"),
       {State::kDone, "POST /proteger", form, 0, 0, true}},
      {"a chunk-size line of 4 KiB and a byte",
       chunked_post("chunked", chunk_with_line_of(4097, kMultipart) + "0\r\n\r\n"),
       {State::kBad, "", "", 0, 400}},
      {"an extension that never ends",
       chunked_post("chunked", "1;x=" + std::string(256 << 10, 'a')),
       {State::kBad, "", "", 0, 400}},
      {"a last chunk's extension that never ends",
       chunked_post("chunked",
                    chunked(kMultipart).substr(0, 60) + "0;x=" + std::string(256 << 10, 'a')),
       {State::kBad, "", "", 0, 400}},
      {"a trailer of 60 KiB, read and dropped",
       chunked_post("chunked", chunked(kMultipart).substr(0, chunked(kMultipart).size() - 2) +
                                   trailer_60k + "\r\n") +
           get,
       {State::kDone, "POST /proteger", form, whole.size() - 2 + trailer_60k.size() + 2, 0, true}},
      {"a trailer that never ends",
       chunked_post("chunked", chunked(kMultipart).substr(0, chunked(kMultipart).size() - 2) +
                                   trailer_of(256 << 10)),
       {State::kBad, "", "", 0, 431}},
      {"a trailer line that is no field",
       chunked_post("chunked", chunked(kMultipart).substr(0, chunked(kMultipart).size() - 2) +
                                   "sem dois pontos\r\n\r\n"),
       {State::kBad, "", "", 0, 400}},
      {"a size line ended by a bare LF",
       chunked_post("chunked", "5\n%PDF-\r\n0\r\n\r\n"),
       {State::kBad, "", "", 0, 400}},
      {"a chunk longer than its size",
       chunked_post("chunked", "2\r\n%PDF\r\n0\r\n\r\n"),
       {State::kBad, "", "", 0, 400}},
      {"a size past 64 bits",
       chunked_post("chunked", "10000000000000000\r\n"),
       {State::kBad, "", "", 0, 400}},
      {"no size", chunked_post("chunked", ";x=1\r\n"), {State::kBad, "", "", 0, 400}},
      {"a request after a chunked body waits for its turn",
       whole + get,
       {State::kDone, "POST /proteger", form, whole.size(), 0, true}},
  };
  for (const Case& c : cases) expect_read(c.name, c.input, c.expected);
}

TEST_F(RequestReaderTest, ADroppedBodyIsReadToItsEndAndKeepsNothing) {
  std::string cookie_seen;
  RequestReader reader(
      {},
      [&](const Request& head) {
        cookie_seen = head.header("Cookie");
        // The policy names "pdf", so it is drop_body and not a missing file field that keeps the
        // file out.
        FormPolicy policy{{{"pdf", 1}}};
        policy.drop_body = true;
        return policy;
      },
      spool_);
  // The extra 3 MiB exceed kPlainBodyLimit, to which a dropped body is not held.
  const std::string body = kMultipart + std::string(3 << 20, 'x');
  const std::string input = post("multipart/form-data; boundary=B", body, "Cookie: c=1\r\n");
  std::size_t used = 0;
  for (std::size_t at = 0; at < input.size() && reader.state() != State::kDone; at += 65536) {
    // Offers the bytes from the first unused one up to at + 65536; substr() clips the range at the
    // end of the input.
    used += reader.feed(std::string_view(input).substr(used, at + 65536 - used));
    // Checked after each feed, as a file spooled and removed in between would not show at the end.
    EXPECT_TRUE(fs::is_empty(spool_));
  }
  ASSERT_EQ(reader.state(), State::kDone);
  EXPECT_EQ(used, input.size());
  EXPECT_EQ(cookie_seen, "c=1");
  ReadRequest read = reader.take();
  EXPECT_TRUE(read.keep_alive);
  EXPECT_FALSE(read.request.body_refused());
  EXPECT_FALSE(read.request.form().has_file("pdf"));
  EXPECT_EQ(read.request.form().field("senha"), std::nullopt);
  EXPECT_TRUE(fs::is_empty(spool_));
}

TEST_F(RequestReaderTest, ReadsPipelinedRequestsOneAfterAnother) {
  const std::string first = post("application/x-www-form-urlencoded", "senha=1");
  const std::string second = "GET /keepalive HTTP/1.1\r\n" + kHost + "\r\n";
  const std::string input = first + second;
  RequestReader reader({}, nullptr, spool_);
  std::size_t used = reader.feed(input);
  ASSERT_EQ(reader.state(), State::kDone);
  EXPECT_EQ(used, first.size());
  // take() returns a temporary that lives to the end of this statement, long enough to compare the
  // field. It also resets the reader, which the next two checks confirm.
  EXPECT_EQ(reader.take().request.form().field("senha"), "1");
  EXPECT_EQ(reader.state(), State::kHead);
  EXPECT_FALSE(reader.started());
  used += reader.feed(std::string_view(input).substr(used));
  ASSERT_EQ(reader.state(), State::kDone);
  EXPECT_EQ(used, input.size());
  EXPECT_EQ(reader.take().request.path(), "/keepalive");
}

}  // namespace
}  // namespace velmora::http
