#include "tools/pdf_password.h"

#include <gtest/gtest.h>

namespace velmora::tools {
namespace {

TEST(PdfPasswordTest, KeepsTheFirst127BytesAsReadersDo) {
  const std::string a126(126, 'a');
  struct Case {
    const char* name;
    std::string typed;
    std::string expected;
  } cases[] = {
      {"short", "segredo", "segredo"},
      {"non-ASCII", "senha-ção-日本", "senha-ção-日本"},
      {"exactly 127", std::string(127, 'x'), std::string(127, 'x')},
      {"200 characters", std::string(200, 'x'), std::string(127, 'x')},
      // Readers cut at byte 127 even inside a character: so must the writer.
      {"character across byte 127", a126 + "é" + "bbb", a126 + "\xc3"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_password(c.typed), c.expected) << c.name;
}

TEST(PdfPasswordTest, CandidatesTryTheTextAsTypedFirstThenOtherEncodingsAndTrimmed) {
  EXPECT_EQ(password_candidates(""), std::vector<std::string>{});
  EXPECT_EQ(password_candidates("segredo"), std::vector<std::string>{"segredo"});
  EXPECT_EQ(password_candidates(" segredo "), (std::vector<std::string>{" segredo ", "segredo"}));
  const std::vector<std::string> accented = password_candidates("ção");
  ASSERT_GE(accented.size(), 2u);
  EXPECT_EQ(accented[0], "ção");
  EXPECT_EQ(accented[1], "\xe7\xe3o");  // PDFDocEncoding, as older files hold it
  EXPECT_LE(password_candidates(" çãõéíóúâêôà ").size(), kMaxPasswordCandidates);
  const std::vector<std::string> long_one = password_candidates(std::string(200, 'x'));
  EXPECT_EQ(long_one, std::vector<std::string>{std::string(127, 'x')});
}

}  // namespace
}  // namespace velmora::tools
