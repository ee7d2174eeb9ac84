/*
 * Stores compressed pages in fixed-size pieces and passes them from workers to the archive under
 * one mutex. A page goes through next, put, take and written in that order, and its entry in held_
 * counts towards the memory bound from the first to the last. Every change of state wakes all
 * waiters, because workers and the archive wait on the same condition variable for different
 * things.
 */
#include "tools/split_page_queue.h"

#include <algorithm>
#include <cstring>

namespace velmora::tools {

void DeflatedMember::append(const unsigned char* data, std::size_t length) {
  deflate_size_ += length;
  while (length > 0) {
    if (pieces_.empty() || pieces_.back().size() == kPieceBytes) {
      // Reserving the whole piece at once keeps later appends from reallocating it.
      pieces_.emplace_back().reserve(kPieceBytes);
    }
    std::string& piece = pieces_.back();
    const std::size_t n = std::min(length, kPieceBytes - piece.size());
    piece.append(reinterpret_cast<const char*>(data), n);
    data += n;
    length -= n;
  }
}

std::uint64_t DeflatedMember::deflate_size() const { return deflate_size_; }

std::size_t DeflatedMember::read_deflate(std::uint64_t offset, char* to, std::size_t length) const {
  if (offset >= deflate_size()) return 0;
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, deflate_size() - offset));
  std::uint64_t at = offset;
  std::size_t copied = 0;
  while (copied < length) {
    // Division finds the piece because all but the last are exactly kPieceBytes long; a read
    // across a boundary goes on at the start of the next piece.
    const std::string& piece = pieces_[at / kPieceBytes];
    const std::size_t within = at % kPieceBytes;
    const std::size_t n = std::min(length - copied, piece.size() - within);
    std::memcpy(to + copied, piece.data() + within, n);
    copied += n;
    at += n;
  }
  return copied;
}

std::optional<std::size_t> PageQueue::next() {
  std::unique_lock lock(mutex_);
  const std::uint64_t making = bytes_to_make(largest_document_);
  const auto may_start = [&] { return held_bytes_ == 0 || held_bytes_ + making <= window_bytes_; };
  changed_.wait(lock, [&] {
    return stopped_ || next_ >= count_ || (next_ < taken_ + window_ && may_start());
  });
  if (stopped_ || next_ >= count_) return std::nullopt;
  held_[next_] = making;
  held_bytes_ += making;
  return next_++;
}

void PageQueue::put(std::size_t index, DeflatedMember member) {
  std::lock_guard lock(mutex_);
  largest_document_ = std::max(largest_document_, member.size);
  // Swaps the estimate booked by next() for the real size, which must be read before the member is
  // moved away.
  std::uint64_t& held = held_[index];
  held_bytes_ = held_bytes_ - held + member.held_bytes();
  held = member.held_bytes();
  done_.emplace(index, std::move(member));
  changed_.notify_all();
}

void PageQueue::stop(Error error) {
  std::lock_guard lock(mutex_);
  // Once the work has stopped, even without an error, a later error is dropped.
  if (!stopped_) error_ = std::move(error);
  stopped_ = true;
  changed_.notify_all();
}

void PageQueue::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

std::optional<DeflatedMember> PageQueue::take(std::size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || done_.count(index) != 0; });
  if (stopped_) return std::nullopt;
  DeflatedMember member = std::move(done_[index]);
  done_.erase(index);
  // Moves the page window on, while the bytes stay counted until written().
  ++taken_;
  changed_.notify_all();
  return member;
}

void PageQueue::written(std::size_t index) {
  std::lock_guard lock(mutex_);
  // A page with no entry is ignored, so a repeated call subtracts nothing twice.
  if (auto held = held_.find(index); held != held_.end()) {
    held_bytes_ -= held->second;
    held_.erase(held);
  }
  changed_.notify_all();
}

std::optional<Error> PageQueue::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace velmora::tools
