// The installed program without one of its modules, which it opens once its
// server is up: it still starts, and what needs the module fails the way the
// user is told about, while the rest of the program goes on.
#include <gtest/gtest.h>

#include "program.h"
#include "tools/test_images.h"

namespace velmora::testing {
namespace {

// A private install from which the module file `name` has been removed;
// `removed` counts the files removed.
ProgramOptions without_module(const std::string& name, int& removed) {
  ProgramOptions options;
  options.private_install = true;
  options.prepare = [&removed, name](const fs::path& share_dir) {
    for (const auto& entry :
         fs::recursive_directory_iterator(share_dir.parent_path().parent_path())) {
      if (entry.path().filename() == name) removed += fs::remove(entry.path());
    }
  };
  return options;
}

// Each request of the image tool ends in the tool's catch-all.
TEST(ImagesWithoutTheirModule, FailThroughTheCatchAll) {
  int removed = 0;
  Program program(without_module("libvelmora-images.so", removed));
  ASSERT_EQ(removed, 1);
  Browser browser;
  TempFolder output;
  ASSERT_TRUE(browser.sign_in());
  ASSERT_TRUE(browser.set_output_folder(output.path()));

  const std::string png =
      tools::testing::encoded(tools::testing::flat_image(8, 8, {255, 0, 0}), ".png");
  for (int i = 0; i < 2; ++i) {
    const Answer a =
        browser.post_multipart("/imagens", {Part::file("imagens", "foto.png", png, "image/png")});
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.header("content-disposition").empty());
    EXPECT_NE(a.body.find("Erro ao processar imagens."), std::string::npos);
  }
  EXPECT_TRUE(
      program.wait_for("❌ Erro ao converter imagens: módulo de imagens não encontrado (", 10s, 2));
  EXPECT_EQ(program.count("❌ Erro ao converter imagens: "), 2);
  EXPECT_TRUE(list_names(output.path()).empty());
  EXPECT_EQ(browser.get("/juntar").status, 200);
}

// Each sign-in fails as if the directory could not be reached, without
// asking it.
TEST(SignInWithoutItsModule, FailsAsAConnectionFailure) {
  int removed = 0;
  Program program(without_module("libvelmora-directory.so", removed));
  ASSERT_EQ(removed, 1);
  Browser browser;
  for (int i = 1; i <= 2; ++i) {
    Answer a = browser.post_form("/login", {{"email", kEmail}, {"senha", kSenha}});
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("Credenciais inválidas ou erro de conexão."), std::string::npos);
    EXPECT_TRUE(program.wait_for("❌ Erro de conexão com Firebase\n", 5s, i));
  }
  EXPECT_EQ(program.directory().requests(), 0);
  EXPECT_EQ(browser.get("/").header("location"), "/login");
}

}  // namespace
}  // namespace velmora::testing
