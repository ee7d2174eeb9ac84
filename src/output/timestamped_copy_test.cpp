#include "output/timestamped_copy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/crypto.h"
#include "platform/error_text.h"
#include "util/paths.h"

namespace velmora::output {
namespace {

namespace fs = std::filesystem;

// A request that carries only its Session: the copy reads the output folder
// from it and asks nothing else.
class SessionOnlyRequest final : public PageRequest {
 public:
  explicit SessionOnlyRequest(http::Request& http) : PageRequest(http) {}
  http::Session& session() override { return session_; }
  bool signed_in() const override { return true; }
  void flash(std::string) override {}
  http::Response redirect(std::string_view) override { return {}; }

 protected:
  http::Response render_page(std::string_view, const PageValues&) override { return {}; }

 private:
  http::Session session_;
};

class TimestampedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora_copy_" + random_hex_token(8));
    fs::create_directories(root_);
    result_ = root_ / "resultado.pdf";
    std::ofstream(result_, std::ios::binary) << "%PDF-1.7 resultado";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The copy of the result, made for a request whose output folder is `pasta`.
  Result<fs::path> CopyInto(const fs::path& pasta) {
    http::Request http("POST", "/juntar", {}, {});
    SessionOnlyRequest request(http);
    request.session().set("output_dir", path_to_utf8(pasta));
    return salvar_copia_na_pasta_saida(request, result_, "pdfs_juntados.pdf");
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
  fs::path result_;
};

TEST_F(TimestampedCopyTest, CopiesUnderTheStampedNameInAFolderMadeForIt) {
  Result<fs::path> copy = CopyInto(root_ / "saída" / "pdfs");
  ASSERT_TRUE(copy) << copy.error().text();
  EXPECT_EQ(copy->parent_path(), root_ / "saída" / "pdfs");
  EXPECT_TRUE(copy->filename().string().starts_with("pdfs_juntados_")) << *copy;
  EXPECT_EQ(Read(*copy), "%PDF-1.7 resultado");
  // No temporary is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(copy->parent_path()), fs::directory_iterator()),
            1);
}

// The frame shows this text in the tool's catch-all line: it is the one the
// copy gave when it still threw.
TEST_F(TimestampedCopyTest, AFolderThatCannotBeMadeIsReturnedAtItsPathAndNothingIsLeft) {
  std::ofstream(root_ / "arquivo") << "x";
  const fs::path pasta = root_ / "arquivo" / "saída";
  Result<fs::path> copy = CopyInto(pasta);
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().kind(), ErrorKind::kSystem);
  EXPECT_TRUE(copy.error().code());
  EXPECT_EQ(copy.error().text(),
            error_text(copy.error().code()) + ": '" + path_to_utf8(pasta) + "'");
  EXPECT_EQ(Read(root_ / "arquivo"), "x");
}

}  // namespace
}  // namespace velmora::output
