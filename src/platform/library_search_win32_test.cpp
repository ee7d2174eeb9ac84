#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "platform/library_search.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A library of the name a program asks for, left in the current folder and
// on PATH (the Downloads folder, say): once the search is restricted, a load
// by name finds only the system's; the program's own modules, loaded by their
// full path, still load.
TEST(LibrarySearchTest, ALibraryLeftInTheCurrentFolderOrOnPathIsNotLoaded) {
  const fs::path planted_source = VELMORA_PLANTED_LIBRARY;
  const fs::path folder = fs::temp_directory_path() / "velmora_library_search_test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path planted = folder / planted_source.filename();
  fs::copy_file(planted_source, planted);
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(folder.c_str());
  std::wstring path_variable = L"PATH=" + folder.native();
  _wputenv(path_variable.c_str());

  restrict_library_search();
  HMODULE by_name = LoadLibraryW(planted.filename().c_str());
  EXPECT_EQ(by_name, nullptr);
  if (by_name != nullptr) FreeLibrary(by_name);
  Result<std::unique_ptr<DynamicLibrary>> opened = DynamicLibrary::open(planted);
  ASSERT_TRUE(opened) << opened.error().text();
  std::unique_ptr<DynamicLibrary> module = std::move(*opened);
  EXPECT_NE(module->symbol("velmora_planted"), nullptr);
  // The system's own libraries are still found by name.
  EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr);

  module.reset();
  SetCurrentDirectoryW(previous);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora
