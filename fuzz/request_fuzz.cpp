// The bytes of a connection as the server reads them: requests one after
// another, each head parsed by Beast and each body framed by its length or
// its chunks and read as the route's form. The first byte picks how many
// bytes arrive at a time; the rest is what the client sent.
//
// Whatever the bytes, the reader never uses more than it was given, always
// stops at a final state once the input is used up or answers, and every
// request it gives has a form or a failure that says why not.
#include <algorithm>
#include <exception>

#include "fuzz_support.h"
#include "http/request_reader.h"

namespace {

using namespace velmora;
using State = http::RequestReader::State;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::filesystem::path spool = [] {
    std::filesystem::path folder = fuzz::scratch_folder() / "spool";
    std::filesystem::create_directories(folder);
    return folder;
  }();
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view input = fuzz::as_text(data + 1, size - 1);
  // Small limits, so that the fuzzer meets them.
  http::ReaderLimits limits{512, 4096};
  // A body sent to /d is dropped, as a route drops one it will refuse.
  http::RequestReader reader(
      limits,
      [](const http::Request& head) {
        http::FormPolicy policy{{{"pdf", 2}}, 256};
        policy.drop_body = head.path() == "/d";
        return policy;
      },
      spool);
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t request_start = 0;
  while (true) {
    const std::size_t used = reader.feed(input.substr(begin, end - begin));
    fuzz::check(used <= end - begin, "the reader uses only what it was given");
    begin += used;
    const State state = reader.state();
    if (state == State::kBad) {
      const int status = reader.bad_status();
      fuzz::check(status == 400 || status == 431, "a bad request is answered 400 or 431");
      break;
    }
    if (state == State::kDone || state == State::kRefused) {
      http::ReadRequest read = reader.take();
      fuzz::check(begin > request_start, "every request takes bytes of its own");
      request_start = begin;
      try {
        http::Form& form = read.request.form();
        fuzz::check(state == State::kDone, "a refused body has no form");
        fuzz::check(form.files("pdf").size() <= 2, "no more files are kept than the route takes");
        fuzz::check(read.request.path() != "/d" || !form.has_file("pdf"),
                    "a dropped body keeps no file");
        for (http::UploadedFile* file : form.files("pdf")) {
          fuzz::check(file->content.measure().value() == file->content.read_all().value().size(),
                      "a kept file reads back whole");
        }
      } catch (const http::TooLargeError&) {
        fuzz::check(state == State::kRefused, "only a refused body is too large");
      } catch (const std::exception&) {
        fuzz::check(state == State::kDone, "a failed form belongs to a read body");
      }
      // A refused body leaves the rest of the connection unread.
      if (state == State::kRefused && !read.keep_alive) break;
      continue;
    }
    if (end == input.size()) break;
    end = std::min(input.size(), end + piece);
  }
  fuzz::empty_folder(spool);
  return 0;
}
