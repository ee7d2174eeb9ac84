// Holds a file open without sharing, as a virus scanner, the search indexer
// or a PDF viewer does for a moment, for the end-to-end tests under Wine:
//
//   velmora_hold_file.exe PATH MILLISECONDS
//
// Prints "aberto" once the file is open, holds it for MILLISECONDS and ends
// with status 0; ends with status 1 when it cannot open the file.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    std::fputs("uso: velmora_hold_file.exe CAMINHO MILISSEGUNDOS\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "erro %lu\n", GetLastError());
    return 1;
  }
  std::fputs("aberto\n", stdout);
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
