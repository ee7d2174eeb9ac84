// The manifest, the version information and the headers compiled into
// velmora.exe, read back from the built program through the Windows
// functions that Explorer and the loader use.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Converts the UTF-8 path for the wide Windows functions. UTF-16 never needs more units than UTF-8
// has bytes, so the first size is enough; "ç", for one, shrinks from 2 bytes to 1 unit. The
// explicit length keeps a terminator out of the count.
std::wstring program() {
  std::string utf8 = VELMORA_EXE;
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  return wide;
}

// Gives an empty string both when the program cannot be opened and when it has no such resource,
// so the caller checks for that first.
std::string manifest() {
  // Mapped as data only: none of the program's code runs and its imports are not loaded.
  HMODULE exe = LoadLibraryExW(program().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (exe == nullptr) return "";
  std::string text;
  if (HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    // A resource has no terminator, so its size is passed. The text is copied because the bytes go
    // away with FreeLibrary.
    text.assign(bytes, SizeofResource(exe, found));
  }
  FreeLibrary(exe);
  return text;
}

TEST(ExeResourcesTest, TheManifestAsksForWhatAWindows10ProgramNeeds) {
  const std::string text = manifest();
  ASSERT_FALSE(text.empty()) << "no manifest in " << VELMORA_EXE;
  // These are matched as exact text, so a change of spacing or attribute order in the manifest
  // fails too. The pieces that begin with ">" leave out the opening tag and any namespace in it.
  for (const char* wanted : {
           // Windows 10 and 11
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
           ">PerMonitorV2</dpiAwareness>",
           ">true/pm</dpiAware>",
           ">true</longPathAware>",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "level=\"asInvoker\"",
       }) {
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
  }
}

// A GUI program, so that Windows opens no console window for it, and aware
// of Remote Desktop sessions.
TEST(ExeResourcesTest, TheExeIsAGuiProgramAwareOfTerminalServers) {
  HMODULE exe = LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  // A data file's handle points one byte past its mapping's start.
  const auto* base = reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(exe) &
                                                            ~static_cast<std::uintptr_t>(3));
  // With the low two bits cleared, a handle of 0x10001 gives 0x10000, where the DOS header starts.
  // Its e_lfanew is the offset from there to the NT headers.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics &
              IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE);
  FreeLibrary(exe);
}

TEST(ExeResourcesTest, TheVersionInformationNamesTheProductAndItsVersion) {
  const std::wstring exe = program();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  // Looks a string up under one language and code page, written in hexadecimal in the key. A name
  // missing from that block gives an empty string, which fails the comparison. The text found
  // points into info and is not freed.
  auto value = [&](const wchar_t* name) {
    std::wstring key = std::wstring(L"\\StringFileInfo\\041604B0\\") + name;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) {
      return std::string();
    }
    // A UTF-16 unit takes at most 3 bytes in UTF-8. For "Velmora" the length is 8 with its
    // terminator, so 25 bytes are set aside, n comes back as 8 and the result is cut to 7.
    std::string utf8(length * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), static_cast<int>(utf8.size()),
                                nullptr, nullptr);
    utf8.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return utf8;
  };
  EXPECT_EQ(value(L"ProductName"), "Velmora");
  EXPECT_EQ(value(L"FileDescription"), "Velmora");
  EXPECT_EQ(value(L"FileVersion"), VELMORA_VERSION);
  EXPECT_EQ(value(L"ProductVersion"), VELMORA_VERSION);
  EXPECT_EQ(value(L"OriginalFilename"), "velmora.exe");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each 32-bit field packs two numbers: 0x00020005 reads as 2 and 5, and a high half of 1 in the
  // next field makes "2.5.1". The fourth number is left out, so VELMORA_VERSION must have three
  // parts.
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, VELMORA_VERSION);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
