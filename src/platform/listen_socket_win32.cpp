#include <winsock2.h>

#include <windows.h>

#include <string>

#include "platform/listen_socket.h"
#include "platform/wide_text.h"

namespace velmora {

void configure_listen_socket(std::uintptr_t socket) {
  // On Windows SO_REUSEADDR would let another socket steal the port; the
  // exclusive option makes a taken port a failed bind, and a socket of an
  // ended program in TIME_WAIT does not hold the port against it.
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

void keep_from_children(std::uintptr_t socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

std::string describe_socket_error(int code) {
  // The wide text, in the user's language, turned into UTF-8: the narrow
  // one comes in the ANSI code page.
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "erro " + std::to_string(code);
  std::wstring message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return narrow(message);
}

std::string describe_bind_failure(int code, unsigned short port) {
  const std::string number = std::to_string(port);
  if (code == WSAEADDRINUSE) {
    return "outro programa já usa a porta " + number + "; feche-o e abra o Velmora de novo (" +
           describe_socket_error(code) + ")";
  }
  // What Windows answers for a port inside a range that it keeps for itself
  // (Hyper-V, WSL2 and Docker reserve ranges at every start).
  if (code == WSAEACCES) {
    return "o Windows reservou a porta " + number +
           " (Hyper-V, WSL2 e Docker reservam faixas de portas); veja as faixas reservadas com "
           "\"netsh int ipv4 show excludedportrange protocol=tcp\" e libere a porta " +
           number + " ou reinicie o computador (" + describe_socket_error(code) + ")";
  }
  return describe_socket_error(code);
}

}  // namespace velmora
