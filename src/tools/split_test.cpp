/*
 * Checks the base name that split_base_name derives from a file name.
 */
#include "tools/split.h"

#include <gtest/gtest.h>

namespace velmora::tools {
namespace {

// The extension goes wherever it stands, not just at the end: "a.pdfx.pdf" loses both and leaves
// "ax".
TEST(SplitBaseNameTest, RemovesEveryExactLowerCaseExtension) {
  struct Case {
    const char* safe_name;
    const char* base;
  } cases[] = {
      {"relatorio.pdf", "relatorio"},
      {"notas.pdf.pdf", "notas"},
      {"ata.pdf_final.pdf", "ata_final"},
      {"Relatorio.PDF", "Relatorio.PDF"},
      {"a.pdfx.pdf", "ax"},
      {"pdf", "pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(split_base_name(c.safe_name), c.base) << c.safe_name;
}

}  // namespace
}  // namespace velmora::tools
