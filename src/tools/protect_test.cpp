#include "tools/protect.h"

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

}  // namespace
}  // namespace velmora::tools
