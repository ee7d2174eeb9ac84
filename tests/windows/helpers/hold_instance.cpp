// Holds the instance mutex of a running Velmora without being one (it never
// answers /encerrar), as a program that cannot be closed, for the installer's
// end-to-end tests under Wine:
//
//   velmora_hold_instance.exe MARKER MILLISECONDS
//
// Creates the file MARKER once the mutex is held, holds it for MILLISECONDS
// and ends with status 0; ends with status 1 when the mutex is held already.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    std::fputs("uso: velmora_hold_instance.exe MARCADOR MILISSEGUNDOS\n", stderr);
    return 2;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\Brandvik.QuilletCreator.instancia");
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  HANDLE marker = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(mutex);
  return 0;
}
