/*
 * Pins the text helpers by exact pairs of input and output: file-name reduction, UTF-8 trimming,
 * lower-casing and counting, and Base64 in both alphabets.
 */
#include <gtest/gtest.h>

#include "util/hex.h"
#include "util/safe_filename.h"
#include "util/unicode_text.h"

namespace velmora {
namespace {

TEST(SecureFilename, ReducesToOneHarmlessComponent) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Contrato.PDF", "Contrato.PDF"},
      {"relatório final.pdf", "relatorio_final.pdf"},
      {"../../etc/passwd", "etc_passwd"},
      {"C:\\Users\\ana\\nota.pdf", "C_Users_ana_nota.pdf"},
      {"日本.pdf", "pdf"},
      {"...", ""},
      {".bashrc", "bashrc"},
      {"a\x01" "b\n.pdf", "a_b_.pdf"},
      {"con.pdf", "_con.pdf"},
      {"foto (1).jpg", "foto_1.jpg"},
  };
  // The streamed input names the failing row of the table.
  for (const auto& c : cases) EXPECT_EQ(secure_filename(c.in), c.out) << c.in;
}

TEST(SecureFilename, LongNameIsCutKeepingItsExtensionSoThatTheToolsCanSaveIt) {
  const std::string long_stem(1000, 'l');
  const std::string cut = secure_filename(long_stem + ".pdf");
  // 124 letters and the 4 bytes of ".pdf" make the limit of 128.
  EXPECT_EQ(cut, std::string(124, 'l') + ".pdf");
  // No trailing dot or blank where the cut falls, and an ending too long to
  // be an extension is cut like the rest.
  EXPECT_EQ(secure_filename(std::string(127, 'a') + " b.pdf"), std::string(124, 'a') + ".pdf");
  // With its dot the ending has 1001 bytes, over the 16 an extension may have, so the first 128
  // bytes stay.
  EXPECT_EQ(secure_filename("x." + long_stem), "x." + std::string(126, 'l'));
  // Exactly 128 bytes is still within the limit.
  EXPECT_EQ(secure_filename(std::string(128, 'c')), std::string(128, 'c'));
}

TEST(UnicodeText, TrimsLowersAndCountsByCodePoints) {
  EXPECT_EQ(trim_unicode("\u00a0\u2003 Ana@X.com \u3000\t"), "Ana@X.com");
  EXPECT_EQ(trim_unicode(" \u0085x\u0085 "), "x");
  EXPECT_EQ(lower_unicode("ÁGUA@İSTANBUL.COM"), "água@i̇stanbul.com");
  EXPECT_EQ(count_code_points("a@çé"), 4u);
  EXPECT_EQ(count_code_points("😀"), 1u);
}

TEST(Base64, EncodesStandardAndUrlSafe) {
  EXPECT_EQ(base64_encode("Man"), "TWFu");
  EXPECT_EQ(base64_encode("Ma"), "TWE=");
  // The bits 111110 111111 1111(00) are 62, 63 and 60: "-", "_" and "8".
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
  EXPECT_EQ(base64url_decode("-_8"), std::string("\xfb\xff"));
  EXPECT_FALSE(base64url_decode("-_9"));  // non-zero leftover bits
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(base64url_decode("a"));
}

}  // namespace
}  // namespace velmora
