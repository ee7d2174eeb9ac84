// The work folder in a temporary directory that other users share.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>

#include "host/folders.h"
#include "platform/crypto.h"
#include "platform/error_text.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// A user id that no file of the test's own has.
constexpr uid_t kOtherUser = 4242;

int mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

void own_by_other_user(const fs::path& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

struct Case {
  const char* name;
  bool needs_root;  // only root can give a file to another user
  std::function<void(const fs::path& temp)> plant;
  std::string chosen;  // a pattern for the name of the folder taken
  std::string reason;  // in the notice; empty for none
};

TEST(WorkFolderTest, OneThatAnotherUserCouldReachIsNotUsed) {
  const std::string own = "quillet_temp-" + std::to_string(::geteuid());
  const Case cases[] = {
      {"nothing there", false, [](const fs::path&) {}, "quillet_temp", ""},
      {"a private one of the user's own", false,
       [](const fs::path& temp) {
         fs::create_directory(temp / "quillet_temp");
         fs::permissions(temp / "quillet_temp", fs::perms::owner_all, fs::perm_options::replace);
       },
       "quillet_temp", ""},
      {"one of the user's own that others may read", false,
       [](const fs::path& temp) {
         fs::create_directory(temp / "quillet_temp");
         fs::permissions(temp / "quillet_temp", fs::perms(0755), fs::perm_options::replace);
       },
       own, "outros usuários têm acesso a ela"},
      {"a link to a private folder", false,
       [](const fs::path& temp) {
         fs::create_directory(temp / "alvo");
         fs::permissions(temp / "alvo", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(temp / "alvo", temp / "quillet_temp");
       },
       own, "é um link simbólico"},
      {"another user's folder", true,
       [](const fs::path& temp) {
         fs::create_directory(temp / "quillet_temp");
         fs::permissions(temp / "quillet_temp", fs::perms::owner_all, fs::perm_options::replace);
         own_by_other_user(temp / "quillet_temp");
       },
       own, "pertence a outro usuário"},
      {"another user's file", true,
       [](const fs::path& temp) {
         std::ofstream(temp / "quillet_temp") << "x";
         own_by_other_user(temp / "quillet_temp");
       },
       own, "pertence a outro usuário"},
      {"another user's folders under both names", true,
       [own](const fs::path& temp) {
         for (const std::string& name : {std::string("quillet_temp"), own}) {
           fs::create_directory(temp / name);
           own_by_other_user(temp / name);
         }
       },
       own + "-[0-9a-f]{8}", "pertence a outro usuário"},
  };
  for (const Case& c : cases) {
    if (c.needs_root && ::geteuid() != 0) continue;
    const fs::path temp = fs::temp_directory_path() / ("velmora_work_" + random_hex_token(4));
    fs::create_directories(temp);
    c.plant(temp);
    const WorkFolder work = fixar_pasta_de_trabalho(temp).value();
    EXPECT_EQ(work.path.parent_path(), temp) << c.name;
    EXPECT_TRUE(std::regex_match(work.path.filename().string(), std::regex(c.chosen)))
        << c.name << ": " << work.path;
    EXPECT_EQ(mode_of(work.path), 0700) << c.name;
    if (c.reason.empty()) {
      EXPECT_EQ(work.notice, "") << c.name;
    } else {
      EXPECT_EQ(work.notice, "⚠️  Pasta de trabalho " + (temp / "quillet_temp").string() +
                                 " não usada (" + c.reason + "). Usando a pasta privada " +
                                 work.path.string())
          << c.name;
    }
    // What was there stays as it was.
    if (c.chosen != "quillet_temp") {
      EXPECT_NE(mode_of(temp / "quillet_temp"), -1) << c.name;
    }
    fs::remove_all(temp);
  }
}

TEST(WorkFolderTest, AFileOfTheUsersOwnInItsPlaceStopsTheStart) {
  const fs::path temp = fs::temp_directory_path() / ("velmora_work_" + random_hex_token(4));
  fs::create_directories(temp);
  std::ofstream(temp / "quillet_temp") << "x";
  Result<WorkFolder> work = fixar_pasta_de_trabalho(temp);
  ASSERT_FALSE(work);
  EXPECT_EQ(work.error().code(), std::errc::not_a_directory);
  EXPECT_EQ(work.error().text(), error_text(std::make_error_code(std::errc::not_a_directory)) +
                                     ": '" + (temp / "quillet_temp").string() + "'");
  fs::remove_all(temp);
}

}  // namespace
}  // namespace velmora::host
