// What the reliability tests look for in the program's answers and folders:
// a download or a tool page, the results that may stay in the work folder,
// and a raw exchange for requests no well-behaved browser would send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "program.h"
#include "tools/test_pdfs.h"

namespace velmora::testing::reliability {

// AddressSanitizer keeps freed memory in quarantine and its own records of
// every allocation, so the program of that build grows whatever it does: its
// memory, and how fast it answers, are judged in the Release build only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

inline constexpr char kPdfCatchAll[] = "Erro ao processar arquivo. Verifique se é um PDF válido.";
inline constexpr char kMergeCatchAll[] = "Erro ao processar arquivos.";
inline constexpr char kImagesCatchAll[] = "Erro ao processar imagens.";

// The names the four tools give their results (protect's for both of its
// actions), which stay in the work folder until the next sweep; everything
// else there is a leftover.
inline bool is_result_name(const std::string& name) {
  static const std::regex result(
      "(des)?protegido_[0-9a-f]{16}_[^/\\\\]+|paginas_[^/\\\\]*_[0-9a-f]{8}\\.zip|"
      "pdfs_juntados_[0-9a-f]{16}\\.pdf|imagens_convertidas_[0-9a-f]{16}\\.pdf");
  return std::regex_match(name, result);
}

// The entries of the work folder that are not results.
inline std::vector<std::string> leftovers(const fs::path& upload_folder) {
  std::vector<std::string> left;
  for (const std::string& name : list_names(upload_folder)) {
    if (!is_result_name(name)) left.push_back(name);
  }
  return left;
}

inline bool is_download(const Answer& a) {
  return a.status == 200 && a.header("content-disposition").find("attachment") != std::string::npos;
}

inline bool is_download(const Answer& a, const std::string& name) {
  return is_download(a) && a.download_name() == name;
}

// Whether `a` is a tool page (not a download) showing `erro`.
inline bool shows(const Answer& a, const std::string& erro) {
  return a.status == 200 && !is_download(a) && a.body.find(erro) != std::string::npos;
}

// A signed-in browser whose output folder is `output`.
inline Browser signed_in(const fs::path& output) {
  Browser browser;
  if (!browser.sign_in() || !browser.set_output_folder(output)) {
    throw std::runtime_error("cannot sign in and set the output folder");
  }
  return browser;
}

inline Part pdf_part(const std::string& field, const std::string& name, const std::string& bytes) {
  return Part::file(field, name, bytes, "application/pdf");
}

// The bytes of the PDF that `tool_spec` describes.
inline std::string pdf_bytes(const tools::testing::TestPdf& tool_spec) {
  TempFolder folder;
  const fs::path path = folder.path() / "x.pdf";
  tools::testing::write_test_pdf(path, tool_spec);
  return read_file(path);
}

// The text of each page of a PDF held in `bytes`, opened with `password`:
// "(damaged page)" for a page whose content cannot be read (a damaged upload
// stays damaged), and a single "(unreadable: ...)" entry when qpdf cannot
// open the file at all.
inline std::vector<std::string> page_texts(const std::string& bytes,
                                           const std::string& password = "") {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("download", bytes.data(), bytes.size(),
                          password.empty() ? nullptr : password.c_str());
    std::vector<std::string> texts;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      try {
        std::string content;
        Pl_String sink("content", nullptr, content);
        page.pipeContents(&sink);
        const std::size_t open = content.find('(');
        const std::size_t close = content.find(") Tj");
        texts.push_back(open == std::string::npos || close == std::string::npos
                            ? std::string()
                            : content.substr(open + 1, close - open - 1));
      } catch (const std::exception&) {
        texts.push_back("(damaged page)");
      }
    }
    return texts;
  } catch (const std::exception& e) {
    return {std::string("(unreadable: ") + e.what() + ")"};
  }
}

// Sends `request` to 127.0.0.1:5000 as it stands, in pieces of `piece` bytes
// (all at once when 0), calling `between` after the first piece, and reads
// until the server closes or `timeout` passes. Empty when nothing came.
template <typename Between>
std::string raw_exchange(const std::string& request, std::chrono::seconds timeout,
                         std::size_t piece, Between between) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5000);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    timeval tv{static_cast<time_t>(timeout.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    bool first = true;
    while (sent < request.size()) {
      std::size_t size =
          piece == 0 ? request.size() - sent : std::min(piece, request.size() - sent);
      ssize_t n = send(fd, request.data() + sent, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the server closed: its answer may already be there
      sent += static_cast<std::size_t>(n);
      if (first) between();
      first = false;
    }
    char buffer[65536];
    while (true) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return answer;
}

inline std::string raw_exchange(const std::string& request,
                                std::chrono::seconds timeout = std::chrono::seconds(30)) {
  return raw_exchange(request, timeout, 0, [] {});
}

// The status of a raw answer, 0 when there is none.
inline int status_of(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

// A POST of `body` to `path` with the Session cookie of `browser`.
inline std::string post_request(const Browser& browser, const std::string& path,
                                const std::string& content_type, const std::string& body,
                                const std::string& extra_headers = "") {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nCookie: velmora_session=" + browser.cookie +
         "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers +
         "Connection: close\r\n\r\n" + body;
}

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when unknown.
inline long status_kib(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

// The resident memory of process `pid` in KiB, now and at its peak.
inline long resident_kib(int pid) { return status_kib(pid, "VmRSS"); }
inline long peak_kib(int pid) { return status_kib(pid, "VmHWM"); }

// How many files process `pid` holds open.
inline std::size_t open_files(int pid) {
  std::error_code ec;
  std::size_t count = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++count;
  }
  return count;
}

// A connection to 127.0.0.1:5000 that a test drives by hand: it sends what
// and when the test says, and reads what has come.
class RawConnection {
 public:
  RawConnection() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5000);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False once the server no longer takes bytes (it closed or reset).
  bool send_text(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Ends the sending side: the server reads the end of the request stream.
  void half_close() { shutdown(fd_, SHUT_WR); }
  // Reads until the server closes or `timeout` passes without a byte; gives
  // everything read so far on this connection.
  const std::string& read_all(std::chrono::milliseconds timeout) {
    timeval tv{static_cast<time_t>(timeout.count() / 1000),
               static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[65536];
    while (true) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }
  // Whether read_all saw the server close the connection.
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

}  // namespace velmora::testing::reliability
