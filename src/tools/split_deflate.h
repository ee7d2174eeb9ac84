// The compression of the split's one-page documents.
//
// The pages of a document often share its fonts and pictures, and each page's
// document carries a copy of those it uses: compressed page by page, the same
// few megabytes were compressed again for every page, which was nearly all
// of a split's time. The writer hands over a stream's data in one piece, so a
// large piece seen before is not compressed again: its Deflate blocks, made
// once with no history and ending on a byte boundary, are copied into every
// member that holds it. Each member stays one valid Deflate stream of exactly
// the document's bytes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <qpdf/Pipeline.hh>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/split_page_queue.h"

namespace velmora::tools {

// The Deflate blocks of the large pieces that pages share, for all the
// workers of one split. Holds at most `max_bytes` of pieces and their blocks;
// past that, pieces are compressed each time. Any thread may call it.
class SharedBlocks {
 public:
  explicit SharedBlocks(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}

  // Pieces smaller than this are compressed with the rest of their page.
  static constexpr std::size_t kMinPiece = std::size_t{64} << 10;

  // The blocks of `length` bytes at `data` (at least kMinPiece). Throws an
  // ErrorException when zlib fails.
  std::shared_ptr<const std::string> blocks_of(const unsigned char* data, std::size_t length);

 private:
  struct Entry {
    std::string piece;
    std::shared_ptr<const std::string> blocks;
  };

  const std::uint64_t max_bytes_;
  std::mutex mutex_;                                     // guards what follows
  std::unordered_multimap<std::size_t, Entry> entries_;  // by the piece's hash
  std::uint64_t held_ = 0;
};

// Compresses what it is written into `member`, as raw Deflate data, and keeps
// its CRC-32 and size; done() ends the stream. Like every pipeline handed to
// QPDFWriter, it is finished after every stream, which it ignores.
class MemberDeflater : public Pipeline {
 public:
  MemberDeflater(DeflatedMember& member, SharedBlocks& shared);
  ~MemberDeflater() override;
  MemberDeflater(const MemberDeflater&) = delete;
  MemberDeflater& operator=(const MemberDeflater&) = delete;

  void write(unsigned char const* data, size_t length) override;
  void finish() override {}
  // Ends the Deflate stream and sets the member's CRC-32 and size. Throws an
  // ErrorException when zlib fails, as write() and the constructor do: the
  // writer that this pipeline serves knows only exceptions.
  void done();

 private:
  void deflate_into_member(const unsigned char* data, std::size_t length, int flush);

  DeflatedMember& member_;
  SharedBlocks& shared_;
  z_stream stream_{};
  std::vector<unsigned char> out_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace velmora::tools
