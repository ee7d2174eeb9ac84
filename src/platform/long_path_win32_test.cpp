#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_ops.h"
#include "platform/long_path.h"
#include "util/paths.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Wine has no classic path length limit of its own, so what Windows would
// refuse is not seen here; the form each path takes is checked instead, and
// the program's own file calls are made with it.
TEST(LongPathTest, GivesLongPathsTheirExtendedLengthForm) {
  const std::wstring names(300, L'n');
  struct Case {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"C:\\Users\\ana\\Saída\\a.pdf", L"C:\\Users\\ana\\Saída\\a.pdf"},
      {L"C:\\OneDrive/Documentos\\..\\" + names, L"\\\\?\\C:\\OneDrive\\" + names},
      {L"\\\\servidor\\pasta\\" + names, L"\\\\?\\UNC\\servidor\\pasta\\" + names},
      // Windows drops a name's lone trailing dot, and the trailing dots and
      // blanks of the last name; the literal form must not keep them.
      {L"C:\\x\\" + names + L".\\a.pdf", L"\\\\?\\C:\\x\\" + names + L"\\a.pdf"},
      {L"C:\\x\\" + names + L". ", L"\\\\?\\C:\\x\\" + names},
      {L"\\\\?\\C:\\" + names, L"\\\\?\\C:\\" + names},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_path_safe(fs::path(c.path)).native(), c.expected)
        << fs::path(c.path).string().substr(0, 40);
  }
}

// Removes `folder` and all in it through extended-length paths, which the C
// runtime under std::filesystem cannot do beyond the classic limit.
void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(folder + L"\\" + name);
      } else {
        DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

TEST(LongPathTest, FoldersAndFilesBeyondTheLimitAreMadeAndRemoved) {
  const fs::path base = fs::temp_directory_path() / "velmora_long_path_test";
  const std::wstring extended_base = L"\\\\?\\" + fs::absolute(base).native();
  remove_tree(extended_base);
  fs::path folder = base;
  for (int i = 0; i < 8; ++i) folder /= std::wstring(40, static_cast<wchar_t>(L'a' + i));
  ASSERT_GT(folder.native().size(), 300u);
  EXPECT_TRUE(create_folders(folder));
  EXPECT_TRUE(fs::is_directory(long_path_safe(folder)));
  EXPECT_TRUE(create_folders(folder));  // an existing folder is fine
  const fs::path file = folder / "protegido_relatorio_20250314_101500.pdf";
  std::ofstream(long_path_safe(file)) << "%PDF";
  Status in_the_way = create_folders(file);
  ASSERT_FALSE(in_the_way);
  // Told at the path as given, not at its extended-length form.
  EXPECT_TRUE(in_the_way.error().text().ends_with(": '" + path_to_utf8(file) + "'"))
      << in_the_way.error().text();
  const fs::path moved = folder / "b.pdf";
  EXPECT_TRUE(replace_file(file, moved));
  EXPECT_TRUE(remove_file(moved));
  EXPECT_FALSE(fs::exists(long_path_safe(moved)));
  remove_tree(extended_base);
}

}  // namespace
}  // namespace velmora
