/*
 * Sends an opened file over a non-blocking Windows socket by way of memory. send_some() reads a
 * piece into buffer_, offers it to send() and keeps what the socket did not take for the next
 * call. sent_ and buffered_from_ advance by the same amount, so the unsent rest of the buffer
 * starts at byte sent_ of the file.
 */
#include <windows.h>
#include <winsock2.h>

#include <algorithm>

#include "http/outgoing_file.h"
#include "platform/error_text.h"

namespace velmora::http {

namespace {

constexpr std::uintptr_t kClosed = ~std::uintptr_t{0};
constexpr std::size_t kPiece = std::size_t{1} << 20;

HANDLE file_of(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Status OutgoingFile::open(const std::filesystem::path& path) {
  // Others may still read, rename or delete the file while it is open, but cannot open it for
  // writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file_failure(last_system_error(), path);
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file, &length)) {
    // The error is read before CloseHandle(), which may overwrite the thread's last error.
    Error failed = file_failure(last_system_error(), path);
    CloseHandle(file);
    return failed;
  }
  handle_ = reinterpret_cast<std::uintptr_t>(file);
  size_ = static_cast<std::uint64_t>(length.QuadPart);
  sent_ = 0;
  return {};
}

OutgoingFile::~OutgoingFile() {
  if (handle_ != kClosed) CloseHandle(file_of(handle_));
}

OutgoingFile::Progress OutgoingFile::send_some(std::uintptr_t socket) {
  while (sent_ < size_) {
    // Both are 0 at first, so the first pass reads; later a new piece is read only once the old
    // one is fully sent.
    if (buffered_from_ == buffer_.size()) {
      buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_ - sent_, kPiece)));
      DWORD got = 0;
      if (!ReadFile(file_of(handle_), buffer_.data(), static_cast<DWORD>(buffer_.size()), &got,
                    nullptr) ||
          got == 0) {
        return Progress::kFailed;  // the file ended before its promised length
      }
      // A short read shrinks the buffer, so its size still marks the end of the valid bytes.
      buffer_.resize(got);
      buffered_from_ = 0;
    }
    const int n = ::send(static_cast<SOCKET>(socket), buffer_.data() + buffered_from_,
                         static_cast<int>(buffer_.size() - buffered_from_), 0);
    if (n == SOCKET_ERROR) {
      return WSAGetLastError() == WSAEWOULDBLOCK ? Progress::kWouldBlock : Progress::kFailed;
    }
    buffered_from_ += static_cast<std::size_t>(n);
    sent_ += static_cast<std::uint64_t>(n);
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  return Progress::kDone;
}

}  // namespace velmora::http
