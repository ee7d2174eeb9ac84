/*
 * Checks that result_name turns the form's `nome` into a safe file name ending in ".pdf", or falls
 * back to the caller's default when nothing usable is left.
 */
#include "tools/result_name.h"

#include <gtest/gtest.h>

namespace velmora::tools {
namespace {

TEST(ResultNameTest, IsTheSafeNameWithPdfAddedOrElseTheToolsOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> nome;
    const char* expected;
  } cases[] = {
      {"absent", std::nullopt, "pdfs_juntados.pdf"},
      {"empty", "", "pdfs_juntados.pdf"},
      {"blank", "   ", "pdfs_juntados.pdf"},
      {"words and accents", "Contrato Março", "Contrato_Março.pdf"},
      {"ending kept in its case", "Ata.PDF", "Ata.PDF"},
      {"a path", "../x", "x.pdf"},
      {"a Windows path", "C:\\Users\\ana\\x", "C_Users_ana_x.pdf"},
      {"a device name", "CON", "_CON.pdf"},
      {"only punctuation", "?*<>", "pdfs_juntados.pdf"},
      {"only the ending", ".pdf", "pdfs_juntados.pdf"},
      {"another script", "合同", "合同.pdf"},
  };
  for (const Case& c : cases) {
    http::Form form;
    // A null case adds no field at all, so the absent field is tested apart from the empty one.
    if (c.nome) form.add_field("nome", *c.nome);
    EXPECT_EQ(result_name(form, "pdfs_juntados.pdf"), c.expected) << c.name;
  }
}

TEST(ResultNameTest, ALongNameIsCutBeforeItsEnding) {
  http::Form form;
  // With ".pdf" added the name has 304 bytes, so the cut to 200 must take letters and spare the
  // ending.
  form.add_field("nome", std::string(300, 'a'));
  const std::string name = result_name(form, "x.pdf");
  EXPECT_LE(name.size(), 200u);
  EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
}

}  // namespace
}  // namespace velmora::tools
