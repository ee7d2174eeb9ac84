// A file sent as the body of an answer. Where the system can, its bytes go
// from the file to the socket within the kernel (Linux's sendfile) and never
// pass through the program; elsewhere they are read into a buffer and sent
// from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "util/result.h"

namespace velmora::http {

class OutgoingFile {
 public:
  // Opens `path` for reading, or fails when it cannot be opened or measured.
  Status open(const std::filesystem::path& path);
  ~OutgoingFile();
  OutgoingFile() = default;
  OutgoingFile(const OutgoingFile&) = delete;
  OutgoingFile& operator=(const OutgoingFile&) = delete;

  // The file's length when it was opened: what the answer promises.
  std::uint64_t size() const { return size_; }
  // Bytes not sent yet.
  std::uint64_t left() const { return size_ - sent_; }

  enum class Progress {
    kDone,        // every byte is sent
    kWouldBlock,  // the socket takes no more for now: wait until it is writable
    kFailed,      // the connection broke, or the file shrank under the answer
  };
  // Sends what the non-blocking socket `socket` (a native handle) takes of
  // the rest, without waiting.
  Progress send_some(std::uintptr_t socket);

 private:
  std::uintptr_t handle_ = ~std::uintptr_t{0};  // native file handle; ~0 while closed
  std::uint64_t size_ = 0;
  std::uint64_t sent_ = 0;
  // Bytes read but not yet sent, where the system copies through memory.
  std::vector<char> buffer_;
  std::size_t buffered_from_ = 0;
};

}  // namespace velmora::http
