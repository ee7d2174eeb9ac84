#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "util/hex.h"

namespace velmora {
namespace {

// The RFC 4231 vectors: a short key, a key shorter than the digest, and a
// key longer than SHA-256's block, which HMAC hashes first. Each platform
// has its own implementation; a wrong provider flag gives a plain hash.
TEST(Crypto, HmacSha256MatchesTheStandardVectors) {
  struct Case {
    std::string key;
    std::string data;
    const char* digest;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_lower(hmac_sha256(c.key, c.data).value()), c.digest) << c.data;
  }
}

TEST(Crypto, ConstantTimeEqualComparesWholeStringsOfEqualLength) {
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_TRUE(constant_time_equal(std::string("a\0b", 3), std::string("a\0b", 3)));
  EXPECT_FALSE(constant_time_equal(std::string("a\0b", 3), std::string("a\0c", 3)));
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
  EXPECT_FALSE(constant_time_equal("xbc", "abc"));
}

TEST(Crypto, RandomBytesFillTheWholeBuffer) {
  // A tail left zero, or two draws alike, would mean the source fell short.
  unsigned char first[64] = {};
  unsigned char second[64] = {};
  ASSERT_TRUE(secure_random_bytes(first, sizeof first));
  ASSERT_TRUE(secure_random_bytes(second, sizeof second));
  EXPECT_NE(std::string(first + 48, first + 64), std::string(16, '\0'));
  EXPECT_NE(std::string(first, first + 64), std::string(second, second + 64));
}

}  // namespace
}  // namespace velmora
