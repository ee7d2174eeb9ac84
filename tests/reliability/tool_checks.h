// What the reliability tests look for in the program's answers and folders:
// a download or a tool page, the results and spool files in the work folder,
// and raw exchanges for requests no well-behaved browser would send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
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

// A browser of `program` signed in, whose output folder is `output`.
inline Browser signed_in(const TestedProgram& program, const fs::path& output) {
  Browser browser(program);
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

// A result of the protect tool opens only with "segredo" and holds pages.
inline ::testing::AssertionResult is_protected_pdf(const std::string& bytes) {
  const std::vector<std::string> opened = page_texts(bytes, "segredo");
  if (!opened.empty() && opened[0].rfind("(unreadable", 0) == 0) {
    return ::testing::AssertionFailure() << opened[0];
  }
  if (page_texts(bytes, "errada").at(0).rfind("(unreadable", 0) != 0) {
    return ::testing::AssertionFailure() << "opens with a wrong password";
  }
  return ::testing::AssertionSuccess();
}

// That `program` still runs and answers, and that its work folder holds only
// results; `context` names the step in the failure.
inline void expect_unharmed(TestedProgram& program, const std::string& context) {
  EXPECT_TRUE(program.running()) << context << "\n" << program.errors();
  EXPECT_EQ(Browser(program).get("/keepalive").status, 200) << context;
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{}) << context;
}

// A fixture: the program (a Program or an InProcessApp) and a browser of it
// signed in, whose output folder is `output`.
template <typename Tested>
class SignedInTest : public ::testing::Test {
 protected:
  void SetUp() override { browser = signed_in(program, output.path()); }

  // The program still answers, and the work folder holds only results.
  void expect_unharmed(const std::string& context) {
    reliability::expect_unharmed(program, context);
  }

  TempFolder output;
  Tested program;
  Browser browser{program};
};

// A TCP connection to 127.0.0.1:`port`, or -1 with errno set.
inline int connect_to(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Sends `request` to `program` as it stands, in pieces of `piece` bytes (all
// at once when 0), calling `between` after the first piece, and reads until
// the server closes or `timeout` passes. Empty when nothing came.
template <typename Between>
std::string raw_exchange(const TestedProgram& program, const std::string& request,
                         std::chrono::seconds timeout, std::size_t piece, Between between) {
  int fd = connect_to(program.port());
  std::string answer;
  if (fd >= 0) {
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
    close(fd);
  }
  return answer;
}

inline std::string raw_exchange(const TestedProgram& program, const std::string& request,
                                std::chrono::seconds timeout = std::chrono::seconds(30)) {
  return raw_exchange(program, request, timeout, 0, [] {});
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
  return "POST " + path + " HTTP/1.1\r\nHost: " + browser.host +
         "\r\nCookie: velmora_session=" + browser.cookie + "\r\nContent-Type: " + content_type +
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

// A connection to `program` that a test drives by hand: it sends what and
// when the test says, and reads what has come.
class RawConnection {
 public:
  explicit RawConnection(const TestedProgram& program) : fd_(connect_to(program.port())) {
    connected_ = fd_ >= 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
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

// The spool files in `folder`.
inline std::vector<std::string> spool_files(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : list_names(folder)) {
    if (name.starts_with("velmora-spool-")) found.push_back(name);
  }
  return found;
}

// Whether `done` holds within `limit`, tested every 20 ms.
inline bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A signed-in browser's upload to /proteger of `program` that announces
// `declared` bytes of PDF and sends only the first `sent`.
class UnfinishedUpload {
 public:
  UnfinishedUpload(const TestedProgram& program, const Browser& browser, std::size_t declared,
                   std::size_t sent)
      : connection_(program) {
    const std::string head =
        "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"contrato.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\n";
    const std::string tail = "\r\n--B--\r\n";
    connection_.send_text("POST /proteger HTTP/1.1\r\nHost: " + browser.host +
                          "\r\nCookie: velmora_session=" + browser.cookie +
                          "\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                          "Content-Length: " +
                          std::to_string(head.size() + declared + tail.size()) + "\r\n\r\n" + head +
                          "%PDF-1.7 " + std::string(sent - 9, 'x'));
  }
  RawConnection& connection() { return connection_; }

 private:
  RawConnection connection_;
};

}  // namespace velmora::testing::reliability
