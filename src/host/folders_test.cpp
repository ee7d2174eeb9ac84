/*
 * Checks, on real folders under the system's temporary directory, where a program finds its
 * templates and whether a path lies in the work folder. The resource cases share a fixture that
 * starts each test with an empty pacote/bin; a case then adds templates folders or a source-tree
 * marker and calls localizar_recursos on it. The work-folder case depends on process-wide state,
 * so a guard object installs a Folders value for it and puts the earlier one back at the end.
 */
#include "host/folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/crypto.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// A small tree of folders in which a program could lie: each case makes
// some of them and says where the resources are found.
class ResourceLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name in the path keeps the cases apart, and removing the tree first clears
    // what an interrupted run left behind.
    root_ = fs::temp_directory_path() /
            ("velmora_run_folders_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(exe_dir());
  }
  void TearDown() override { fs::remove_all(root_); }

  // Two levels below root_, since the lookup also tries share/velmora beside the parent of this
  // folder; that place must lie inside the tree that TearDown removes.
  fs::path exe_dir() const { return root_ / "pacote" / "bin"; }
  void MakeTemplates(const fs::path& folder) { fs::create_directories(folder / "templates"); }
  void NameSourceTree(const fs::path& source) {
    std::ofstream(exe_dir() / kSourceTreeFile) << path_to_utf8(source) << "\n";
  }

  fs::path root_;
};

TEST_F(ResourceLookupTest, InstalledAndUnpackedProgramsAreAPackagedRun) {
  MakeTemplates(exe_dir());
  Resources unpacked = localizar_recursos(exe_dir()).value();
  EXPECT_EQ(unpacked.kind, RunKind::kPackaged);
  EXPECT_EQ(unpacked.base_dir, exe_dir());

  // The share folder of an installed program comes first.
  MakeTemplates(root_ / "pacote" / "share" / "velmora");
  // The templates beside the program are still there, so this second lookup shows the order of the
  // two places.
  Resources installed = localizar_recursos(exe_dir()).value();
  EXPECT_EQ(installed.kind, RunKind::kPackaged);
  // The share folder comes back in canonical form, unlike exe_dir() above, so the expected path is
  // made canonical too; the two could differ where the temporary directory is reached through a
  // link.
  EXPECT_EQ(installed.base_dir, fs::weakly_canonical(root_ / "pacote" / "share" / "velmora"));
}

TEST_F(ResourceLookupTest, AProgramInItsBuildFolderRunsFromTheSourceTreeItNames) {
  MakeTemplates(root_ / "código");
  NameSourceTree(root_ / "código");
  Resources resources = localizar_recursos(exe_dir()).value();
  EXPECT_EQ(resources.kind, RunKind::kFromSource);
  EXPECT_EQ(resources.base_dir, root_ / "código");
}

// The exe alone, as Explorer runs it from inside the zip, once fell back to
// the build machine's source folder and served nothing but errors.
TEST_F(ResourceLookupTest, AProgramWithoutItsResourcesStopsWithAMessageSayingWhatToDo) {
  // The first pass has no marker file; the second has one naming a folder that is never made. Both
  // must end in the same error.
  for (bool names_empty_tree : {false, true}) {
    if (names_empty_tree) NameSourceTree(root_ / "vazio");
    Result<Resources> found = localizar_recursos(exe_dir());
    ASSERT_FALSE(found) << "found resources";
    EXPECT_EQ(found.error().kind(), ErrorKind::kNotFound);
    EXPECT_EQ(found.error().text(),
              "os arquivos do programa não foram encontrados: falta a pasta \"templates\" em " +
                  path_to_utf8(exe_dir()) +
                  ". Extraia o arquivo .zip inteiro e abra o programa de dentro da pasta "
                  "extraída, ou instale-o de novo.");
  }
}

// The folder to compare with, for the life of the object.
class WorkFolderInForce {
 public:
  // The copy in saved_ is taken before set_folders, because folders() returns a reference to the
  // very object that call overwrites.
  explicit WorkFolderInForce(const fs::path& work) : saved_(folders()) {
    Folders f;
    f.upload_folder = work;
    set_folders(f);
  }
  ~WorkFolderInForce() { set_folders(saved_); }

 private:
  Folders saved_;
};

TEST(WorkFolderTest, AFolderIsInTheWorkFolderByWhereItLiesNotHowItIsWritten) {
  const fs::path root = fs::temp_directory_path() / ("velmora_work_in_" + random_hex_token(4));
  const fs::path work = root / "quillet_temp";
  fs::create_directories(work / "sub");
  fs::create_directories(root / "saida");
  WorkFolderInForce in_force(work);
  const struct {
    const char* name;
    fs::path path;
    bool inside;
  } cases[] = {
      {"the folder itself", work, true},
      {"with a separator at its end", work / "", true},
      {"through a step back", work / "sub" / "..", true},
      {"a folder inside", work / "sub", true},
      {"one not made yet, inside", work / "nova" / "mais", true},
      {"its parent", root, false},
      {"a neighbour whose name begins the same", root / "quillet_temp2", false},
      {"elsewhere", root / "saida", false},
  };
  // For nova/mais, which does not exist, the climb tries mais, then nova, then quillet_temp, which
  // matches on disk.
  for (const auto& c : cases) EXPECT_EQ(dentro_da_pasta_de_trabalho(c.path), c.inside) << c.name;
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmora::host
