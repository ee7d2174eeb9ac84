#include "output/output_folder.h"

#include <gtest/gtest.h>

namespace velmora::output {
namespace {

TEST(TypedFolderTest, TakesThePathAsWindowsUsersPasteIt) {
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"  C:\\Users\\ana\\Saída \t", "C:\\Users\\ana\\Saída"},
      // Explorer's "Copiar como caminho".
      {"\"C:\\Users\\ana\\Documentos\\Saída\"", "C:\\Users\\ana\\Documentos\\Saída"},
      {"  \" D:\\Resultados \"  ", "D:\\Resultados"},
      // A lone quote is part of what was typed.
      {"\"C:\\Saída", "\"C:\\Saída"},
      {"C:\\a\"b\"", "C:\\a\"b\""},
      {"\"\"", ""},
      {"   ", ""},
      // A variable that is not set stays as it was typed, as in Explorer.
      {"%VELMORA_VARIAVEL_INEXISTENTE%\\Saída", "%VELMORA_VARIAVEL_INEXISTENTE%\\Saída"},
      {"/home/ana/Saída", "/home/ana/Saída"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pasta_digitada(c.typed), c.expected) << "typed: " << c.typed;
  }
}

}  // namespace
}  // namespace velmora::output
