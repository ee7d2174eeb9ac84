/*
 * Checks how compressed pages are stored and how a queue limits the memory they take. A
 * DeflatedMember must give its bytes back from offsets at the start, in the middle and at the end
 * of its data. A page goes through next(), put(), take() and written() in that order, and its
 * bytes count against the window until written(). Calls meant to block run on a std::async thread,
 * so that the test thread can free room and see whether they go on.
 */
#include "tools/split_page_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace velmora::tools {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A finished page whose document had `size` MiB and compressed to `kept`.
DeflatedMember page_of(std::uint64_t size, std::size_t kept) {
  DeflatedMember member;
  const std::string data(kept * kMiB, 'z');
  member.append(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  member.size = size * kMiB;
  return member;
}

// Needs a future from std::launch::async, since a deferred one would not report a timeout.
// wait_for leaves the value in place for a later get().
bool waits(std::future<std::optional<std::size_t>>& next) {
  return next.wait_for(100ms) == std::future_status::timeout;
}

TEST(DeflatedMemberTest, ReadsTheDeflateDataAcrossItsPieces) {
  std::string data;
  for (std::size_t i = 0; i < 3 * kMiB + 5; ++i) data += static_cast<char>(i * 7 % 251);
  DeflatedMember member;
  // In pieces that do not line up with the member's own.
  for (std::size_t at = 0; at < data.size(); at += 300007) {
    const std::string piece = data.substr(at, 300007);
    member.append(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  }
  ASSERT_EQ(member.deflate_size(), data.size());
  for (std::uint64_t offset :
       {std::uint64_t{0}, kMiB - 2, kMiB - 1, 2 * kMiB + 17, data.size() - 3}) {
    std::string read(kMiB + 10, '\0');
    read.resize(member.read_deflate(offset, read.data(), read.size()));
    EXPECT_EQ(read, data.substr(offset, kMiB + 10)) << offset;
  }
  char past;
  EXPECT_EQ(member.read_deflate(data.size(), &past, 1), 0u);
}

TEST(PageQueueTest, HandsOutAPageOnlyWhileTheByteWindowHoldsIt) {
  PageQueue queue(10, 10, 20 * kMiB);
  EXPECT_EQ(queue.next(), 0u);
  queue.put(0, page_of(4, 4));
  // A page being made counts three times the largest document so far: 4 + 12.
  EXPECT_EQ(queue.next(), 1u);

  auto third = std::async(std::launch::async, [&] { return queue.next(); });
  EXPECT_TRUE(waits(third));
  ASSERT_TRUE(queue.take(0));
  EXPECT_TRUE(waits(third));  // taken, but libzip still holds it
  queue.written(0);
  EXPECT_TRUE(waits(third));  // 12 for page 1 being made, 12 for the next
  // Page 1 now counts the 1 MiB it kept, and the next page still 12, as the largest document stays
  // at 4: 13 of 20.
  queue.put(1, page_of(2, 1));
  EXPECT_EQ(third.get(), 2u);
}

TEST(PageQueueTest, APageLargerThanTheWindowStillGoesOnceNothingIsHeld) {
  PageQueue queue(3, 10, 10 * kMiB);
  EXPECT_EQ(queue.next(), 0u);
  queue.put(0, page_of(50, 12));

  auto second = std::async(std::launch::async, [&] { return queue.next(); });
  EXPECT_TRUE(waits(second));
  ASSERT_TRUE(queue.take(0));
  queue.written(0);
  EXPECT_EQ(second.get(), 1u);
}

TEST(PageQueueTest, StopEndsTheWaitsOfWorkersAndArchive) {
  PageQueue queue(3, 10, 10 * kMiB);
  EXPECT_EQ(queue.next(), 0u);
  queue.put(0, page_of(50, 12));
  auto waiting = std::async(std::launch::async, [&] { return queue.next(); });
  auto archive = std::async(std::launch::async, [&] { return queue.take(1); });
  // The first caller is held back by page 0's 12 MiB, the second by page 1, which is never put.
  // The later error must not replace this one.
  queue.stop(Error(ErrorKind::kInvalid, "página não gravada: falhou"));
  queue.stop(Error(ErrorKind::kSystem, "depois"));
  EXPECT_EQ(waiting.get(), std::nullopt);
  EXPECT_EQ(archive.get(), std::nullopt);
  ASSERT_TRUE(queue.error());
  EXPECT_EQ(queue.error()->text(), "página não gravada: falhou");
}

}  // namespace
}  // namespace velmora::tools
