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
      // ASCII names as always.
      {"Contrato.PDF", "Contrato.PDF"},
      {"relatorio final.pdf", "relatorio_final.pdf"},
      {"../../etc/passwd", "etc_passwd"},
      {"C:\\Users\\ana\\nota.pdf", "C_Users_ana_nota.pdf"},
      {"...", ""},
      {".bashrc", "bashrc"},
      {"_rascunho_.pdf", "rascunho_.pdf"},
      {"a\x01"
       "b\n.pdf",
       "a_b_.pdf"},
      {"nota #3, v2!.pdf", "nota_3_v2.pdf"},
      // Letters, digits and marks of every script, in normal form C.
      {"Relatório de março.pdf", "Relatório_de_março.pdf"},
      {"Relato\u0301rio.pdf", "Relatório.pdf"},
      {"合同.pdf", "合同.pdf"},
      {"Отчёт 2024.pdf", "Отчёт_2024.pdf"},
      {"تقرير.pdf", "تقرير.pdf"},
      {"दस्तावेज़.pdf", "दस्तावेज़.pdf"},
      {"\u0301acento.pdf", "acento.pdf"},  // a mark with no letter to belong to
      {"foto (1).jpg", "foto_(1).jpg"},
      {"\u1100\u2605\u1161.pdf", "\uac00.pdf"},  // jamo that meet once the star is gone
      // What Windows forbids, and what only looks like a name.
      {"a<b>c:d\"e|f?g*h.pdf", "abcdefgh.pdf"},
      {"relatorio. . .", "relatorio"},
      {"con.pdf", "_con.pdf"},
      {"LPT1.tar.gz", "_LPT1.tar.gz"},
      {"com\u00b9.pdf", "_com\u00b9.pdf"},
      {"CONSOLE.pdf", "CONSOLE.pdf"},
      {"\u202egnp.exe", "gnp.exe"},
      {"a\u3000b\u00a0c\u2028d.pdf", "a_b_c_d.pdf"},
      {"a\xff\xfe"
       "b.pdf",
       "ab.pdf"},
      // Only punctuation and symbols.
      {"!!!.pdf", "pdf"},
      {"★★★", ""},
      {"😀 festa.pdf", "festa.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(secure_filename(c.in), c.out) << c.in;
}

TEST(SecureFilename, LongNameIsCutBetweenCharactersKeepingItsExtension) {
  const std::string long_stem(1000, 'l');
  EXPECT_EQ(secure_filename(long_stem + ".pdf"), std::string(196, 'l') + ".pdf");
  // No trailing dot or blank where the cut falls, and an ending too long to
  // be an extension is cut like the rest.
  EXPECT_EQ(secure_filename(std::string(199, 'a') + " b.pdf"), std::string(196, 'a') + ".pdf");
  EXPECT_EQ(secure_filename("x." + long_stem), "x." + std::string(198, 'l'));
  EXPECT_EQ(secure_filename(std::string(200, 'c')), std::string(200, 'c'));
  // The cut can leave a device name on its own.
  EXPECT_EQ(secure_filename("COM1" + std::string(210, '_') + "x"), "_COM1");
  // 300 bytes of Chinese: whole characters of three bytes each.
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "合";
  const std::string cut = secure_filename(chinese + ".pdf");
  EXPECT_EQ(cut, chinese.substr(0, 195) + ".pdf");
  // A letter keeps its accent: q with a tilde has no precomposed form.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "q\u0303";
  EXPECT_EQ(secure_filename(std::string(98, 'a') + accented + ".pdf"),
            std::string(98, 'a') + accented.substr(0, 96) + ".pdf");
}

TEST(AsciiFileName, DropsAccentsAndOtherLetters) {
  EXPECT_EQ(ascii_file_name("protegido_Relatório_de_março.pdf"),
            "protegido_Relatorio_de_marco.pdf");
  EXPECT_EQ(ascii_file_name("paginas_合同.zip"), "paginas_.zip");
  EXPECT_EQ(ascii_file_name("pdfs_juntados.pdf"), "pdfs_juntados.pdf");
}

TEST(UnicodeText, TrimsLowersAndCountsByCodePoints) {
  EXPECT_EQ(trim_unicode("\u00a0\u2003 Ana@X.com \u3000\t"), "Ana@X.com");
  EXPECT_EQ(trim_unicode(" \u0085x\u0085 "), "x");
  EXPECT_EQ(lower_unicode("ÁGUA@İSTANBUL.COM"), "água@i̇stanbul.com");
  EXPECT_EQ(count_code_points("a@çé"), 4u);
  EXPECT_EQ(count_code_points("😀"), 1u);
}

TEST(PercentEncode, LeavesOnlyUnreservedAscii) {
  EXPECT_EQ(percent_encode("protegido_a-b.c~(1).pdf"), "protegido_a-b.c~%281%29.pdf");
  EXPECT_EQ(percent_encode("合 \"\r\n"), "%E5%90%88%20%22%0D%0A");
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
