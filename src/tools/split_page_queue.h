// The hand-over between the split's workers, which make the one-page
// documents, and the archive, which writes them in page order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace velmora::tools {

// A page's document as the archive stores it: compressed already, so that
// the workers share the compression and libzip only copies the data in. The
// raw Deflate data is kept in pieces of 1 MiB, so that it grows without being
// copied or holding twice its size.
class DeflatedMember {
 public:
  // Adds bytes of the Deflate data.
  void append(const unsigned char* data, std::size_t length);

  // The size of the Deflate data, which a ZIP member holds as it is.
  std::uint64_t deflate_size() const;
  // Copies up to `length` bytes of that data from `offset` on into `to`, and
  // gives how many it copied.
  std::size_t read_deflate(std::uint64_t offset, char* to, std::size_t length) const;

  // The memory that the member holds.
  std::uint64_t held_bytes() const { return pieces_.size() * kPieceBytes; }

  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // the document's bytes before compression

 private:
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  std::vector<std::string> pieces_;  // each full but the last
  std::uint64_t deflate_size_ = 0;
};

// What making a page's document holds at its peak, reckoned from the size of
// the document: a stream as read from the file, the writer's copy of it, and
// the compressed document.
inline std::uint64_t bytes_to_make(std::uint64_t document_size) { return 3 * document_size; }

// Hands out the pages to the workers in page order and passes their finished
// documents to the archive, which takes them in page order too. Memory stays
// bounded however large the pages are: workers stay at most `window` pages
// ahead of the archive, and a page is handed out only while the pages being
// made and those finished but not yet written hold at most `window_bytes`
// together. A page being made is reckoned at bytes_to_make of the largest
// document made so far, a finished one at what it holds. A page larger than
// `window_bytes` is still handed out, once nothing else is held. Any thread
// may call any member.
class PageQueue {
 public:
  PageQueue(std::size_t count, std::size_t window, std::uint64_t window_bytes)
      : count_(count), window_(window), window_bytes_(window_bytes) {}

  // The next page for a worker to make, waiting while the bounds above
  // allow none. No value once every page is handed out or the work stopped.
  std::optional<std::size_t> next();

  // The finished document of page `index`, which next() handed out.
  void put(std::size_t index, DeflatedMember member);

  // Stops the work for `error`, or for none (every way out of the archive);
  // the first failure is the one reported.
  void stop(Error error);
  void stop();

  // The finished document of page `index`, waiting for it; no value when the
  // work stopped first. Its bytes count until written(index).
  std::optional<DeflatedMember> take(std::size_t index);

  // The document of page `index` is in the archive and its memory freed.
  void written(std::size_t index);

  // The failure the work stopped for first, if any.
  std::optional<Error> error();

 private:
  const std::size_t count_;
  const std::size_t window_;
  const std::uint64_t window_bytes_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;
  std::map<std::size_t, DeflatedMember> done_;
  std::map<std::size_t, std::uint64_t> held_;  // the bytes each page counts for
  std::uint64_t held_bytes_ = 0;
  std::uint64_t largest_document_ = 0;
  bool stopped_ = false;
  std::optional<Error> error_;
};

}  // namespace velmora::tools
