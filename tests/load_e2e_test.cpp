// Load on the real program: wrk on the status route and the signed-in home
// page, then sixteen browsers posting mixed tool requests at once, each
// download checked against the inputs of its own request, and the program's
// memory watched from /proc while it works and after. Then clients that
// flood or hold connections: endless headers, chunk lines and trailers,
// headers a byte a second, bodies that stop or crawl, hundreds and thousands
// of connections held while a new browser is timed; and pipelined and
// half-closed requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <regex>
#include <thread>

#include "modules/images/test_images.h"
#include "program.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;
using std::chrono::steady_clock;

struct WrkRun {
  long requests = 0;
  long socket_errors = 0;
  long bad_statuses = 0;
  std::string report;
};

// wrk for `seconds` on `path` over 8 connections, with `headers`.
WrkRun run_wrk(const std::string& path, int seconds, const std::vector<std::string>& headers = {}) {
  std::vector<std::string> argv = {
      "wrk", "-t", "2", "-c", "8", "-d", std::to_string(seconds) + "s", "--timeout", "10s"};
  for (const std::string& header : headers) argv.insert(argv.end(), {"-H", header});
  argv.push_back("http://127.0.0.1:5000" + path);
  WrkRun run;
  run.report = run_command(argv).second;
  std::smatch m;
  if (std::regex_search(run.report, m, std::regex("(\\d+) requests in"))) {
    run.requests = std::stol(m[1]);
  }
  if (std::regex_search(run.report, m,
                        std::regex("connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)"))) {
    for (int i = 1; i <= 4; ++i) run.socket_errors += std::stol(m[i]);
  }
  if (std::regex_search(run.report, m, std::regex("Non-2xx or 3xx responses: (\\d+)"))) {
    run.bad_statuses = std::stol(m[1]);
  }
  return run;
}

TEST(Load, WrkOnKeepaliveAndTheSignedInHomePageHasNoErrors) {
  if (run_command({"sh", "-c", "command -v wrk"}).first != 0) GTEST_SKIP() << "wrk is missing";
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  for (const auto& [path, headers] :
       {std::pair<std::string, std::vector<std::string>>{"/keepalive", {}},
        {"/", {"Cookie: velmora_session=" + browser.cookie}}}) {
    const WrkRun run = run_wrk(path, 30, headers);
    EXPECT_GT(run.requests, 100) << path << "\n" << run.report;
    EXPECT_EQ(run.socket_errors, 0) << path << "\n" << run.report;
    EXPECT_EQ(run.bad_statuses, 0) << path << "\n" << run.report;
    std::cout << path << ": " << run.requests << " requests in 30 s\n";
  }
  // The home page really was the signed-in one, not a redirect.
  Answer home = browser.get("/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find(kEmail), std::string::npos);
  EXPECT_TRUE(program.running());
}

// The width and height of every page of the PDF held in `bytes`.
std::vector<std::pair<int, int>> page_sizes(const std::string& bytes) {
  std::vector<std::pair<int, int>> sizes;
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("download", bytes.data(), bytes.size());
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    sizes.emplace_back(static_cast<int>(std::lround(box.urx - box.llx)),
                       static_cast<int>(std::lround(box.ury - box.lly)));
  }
  return sizes;
}

// One browser of the load: each request carries inputs that no other request
// has, and its download must show exactly those.
class Client {
 public:
  Client(const Program& program, int number, const fs::path& output) : number_(number) {
    fs::create_directories(output);
    browser_ = signed_in(program, output);
  }

  // One request of the tool that `round` picks; an empty text when the
  // download was right, else what was wrong.
  std::string request(int round) {
    const std::string tag = "C" + std::to_string(number_) + " R" + std::to_string(round);
    switch ((number_ + round) % 4) {
      case 0: {
        const std::string senha = "senha" + std::to_string(number_ * 1000 + round);
        Answer a = browser_.post_multipart(
            "/proteger", {pdf_part("pdf", "doc.pdf", pdf_of({tag + " a", tag + " b"})),
                          Part::text("senha", senha)});
        return check(tag + " /proteger", a, "protegido_doc.pdf", page_texts(a.body, senha),
                     {tag + " a", tag + " b"});
      }
      case 1: {
        Answer a = browser_.post_multipart(
            "/separar", {pdf_part("pdf", "doc.pdf", pdf_of({tag + " 1", tag + " 2"}))});
        std::vector<std::string> pages;
        if (is_download(a, "paginas_doc.zip")) {
          TempFolder scratch;
          write_file(scratch.path() / "a.zip", a.body);
          for (const auto& member : tools::testing::read_archive(scratch.path() / "a.zip")) {
            for (const std::string& text : page_texts(member.content)) pages.push_back(text);
          }
        }
        return check(tag + " /separar", a, "paginas_doc.zip", pages, {tag + " 1", tag + " 2"});
      }
      case 2: {
        Answer a = browser_.post_multipart(
            "/juntar", {pdf_part("pdfs", "a.pdf", pdf_of({tag + " a"})),
                        pdf_part("pdfs", "b.pdf", pdf_of({tag + " b"})),
                        Part::text("ordem[]", "b.pdf"), Part::text("ordem[]", "a.pdf")});
        return check(tag + " /juntar", a, "pdfs_juntados.pdf", page_texts(a.body),
                     {tag + " b", tag + " a"});
      }
      default: {
        // Sides that only this request uses.
        const int width = 20 + number_;
        const int height = 10 + round % 50;
        Answer a = browser_.post_multipart(
            "/imagens", {Part::file("imagens", "a.png", png(width, height), "image/png"),
                         Part::file("imagens", "b.png", png(height, width), "image/png")});
        if (!is_download(a, "imagens_convertidas.pdf")) return failure(tag + " /imagens", a);
        const auto sizes = page_sizes(a.body);
        const std::vector<std::pair<int, int>> expected = {{width, height}, {height, width}};
        return sizes == expected ? "" : tag + " /imagens: pages of other sizes";
      }
    }
  }

 private:
  static std::string pdf_of(const std::vector<std::string>& texts) {
    tools::testing::TestPdf tool_spec;
    tool_spec.page_texts = texts;
    return pdf_bytes(tool_spec);
  }
  static std::string png(int width, int height) {
    return tools::testing::encoded(tools::testing::flat_image(width, height, {10, 20, 30}), ".png");
  }
  // Which request failed and what came back, so that a failure one in many
  // thousands can be told apart from another.
  static std::string failure(const std::string& request, const Answer& a) {
    std::string what = a.body.substr(0, 200);
    for (const char* catch_all : {kPdfCatchAll, kMergeCatchAll, kImagesCatchAll}) {
      if (a.body.find(catch_all) != std::string::npos)
        what = std::string("the page says ") + catch_all;
    }
    return request + ": status " + std::to_string(a.status) + " " +
           a.header("content-disposition") + " " + what;
  }
  std::string check(const std::string& request, const Answer& a, const std::string& name,
                    const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    if (!is_download(a, name)) return failure(request, a);
    if (got == expected) return "";
    std::string text = request + ": got";
    for (const std::string& page : got) text += " [" + page + "]";
    return text + " instead of [" + expected.front() + "]...";
  }

  int number_;
  Browser browser_;
};

TEST(Load, SixteenBrowsersPostingMixedToolsGetOnlyTheirOwnResults) {
  constexpr int kClients = 16;
  constexpr auto kDuration = std::chrono::seconds(60);
  Program program;
  TempFolder output;
  std::vector<std::unique_ptr<Client>> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(
        std::make_unique<Client>(program, c, output.path() / ("c" + std::to_string(c))));
  }
  // Every tool once from every browser before memory is taken as the start:
  // the worker threads, their allocator arenas and the libraries' caches.
  for (int round = 0; round < 4; ++round) {
    for (auto& client : clients) ASSERT_EQ(client->request(round), "");
  }
  const long start_kib = resident_kib(program.pid());

  std::atomic<bool> stop{false};
  std::atomic<int> requests{0};
  std::mutex mutex;  // guards failures
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (auto& client : clients) {
    threads.emplace_back([&, client = client.get()] {
      for (int round = 4; !stop; ++round) {
        std::string problem;
        try {
          problem = client->request(round);
        } catch (const std::exception& e) {
          problem = e.what();
        }
        ++requests;
        if (!problem.empty()) {
          std::lock_guard lock(mutex);
          failures.push_back(problem);
        }
      }
    });
  }
  // Memory while the load goes on, every few seconds.
  std::vector<long> samples;
  const auto deadline = steady_clock::now() + kDuration;
  while (steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5s);
    samples.push_back(resident_kib(program.pid()));
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  std::this_thread::sleep_for(3s);
  const long end_kib = resident_kib(program.pid());

  EXPECT_GT(requests, kClients);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(program.count("❌"), 0) << lines_around(program.console(), "❌");
  EXPECT_TRUE(program.running());
  std::string trace;
  for (long kib : samples) trace += " " + std::to_string(kib / 1024) + " MiB";
  if (!kSanitizedBuild) {
    // No growth with the number of requests: the second half of the run
    // holds no more than the first half did, and the program comes back near
    // where it started once the load is over.
    const std::size_t half = samples.size() / 2;
    const long first_half = *std::max_element(samples.begin(), samples.begin() + half);
    const long second_half = *std::max_element(samples.begin() + half, samples.end());
    EXPECT_LE(second_half, first_half + first_half / 4 + 32 * 1024) << trace;
    EXPECT_LE(end_kib, start_kib * 3 / 2 + 64 * 1024)
        << "start " << start_kib / 1024 << " MiB, end " << end_kib / 1024 << " MiB;" << trace;
  }
  std::cout << requests << " requests; start " << start_kib / 1024 << " MiB, during" << trace
            << ", end " << end_kib / 1024 << " MiB\n";
}

const std::string kHostLine = "Host: 127.0.0.1:5000\r\n";

struct RawAnswer {
  int status = 0;
  std::string body;
};

// The answers one after another in the bytes of a connection.
std::vector<RawAnswer> answers_in(std::string_view stream) {
  std::vector<RawAnswer> answers;
  while (!stream.empty()) {
    std::size_t end = stream.find("\r\n\r\n");
    if (stream.rfind("HTTP/1.1 ", 0) != 0 || end == std::string_view::npos) break;
    std::string head(stream.substr(0, end));
    std::smatch length;
    std::size_t size = 0;
    if (std::regex_search(head, length, std::regex("Content-Length: (\\d+)", std::regex::icase))) {
      size = std::stoul(length[1]);
    }
    answers.push_back(
        {std::atoi(head.substr(9, 3).c_str()), std::string(stream.substr(end + 4, size))});
    stream.remove_prefix(std::min(stream.size(), end + 4 + size));
  }
  return answers;
}

TEST(Load, PipelinedRequestsAreAnsweredInOrderAlsoAfterAHalfClose) {
  Program program;
  RawConnection client(program);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.send_text("GET /keepalive HTTP/1.1\r\n" + kHostLine + "\r\n" +
                               "GET /nada HTTP/1.1\r\n" + kHostLine + "\r\n" +
                               "GET /appinfo HTTP/1.1\r\n" + kHostLine + "\r\n"));
  client.half_close();
  const std::vector<RawAnswer> answers = answers_in(client.read_all(10s));
  ASSERT_EQ(answers.size(), 3u) << client.read_all(0ms);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_NE(answers[0].body.find("\"alive\""), std::string::npos);
  EXPECT_EQ(answers[1].status, 302);
  EXPECT_EQ(answers[2].status, 200);
  EXPECT_NE(answers[2].body.find("\"running\""), std::string::npos);
  // Having answered everything it was asked, the program ends the connection.
  EXPECT_TRUE(client.closed());
}

TEST(Load, EndlessHeadersAreCutOffAt64KiBWithoutCostingMemory) {
  Program program;
  const long peak_before = peak_kib(program.pid());
  constexpr int kFlooders = 8;
  std::vector<std::string> answers(kFlooders);
  std::vector<std::thread> flooders;
  for (int i = 0; i < kFlooders; ++i) {
    flooders.emplace_back([&program, &answers, i] {
      RawConnection client(program);
      std::string line = "X-Enchimento: " + std::string(1000, 'a') + "\r\n";
      bool open = client.send_text("GET / HTTP/1.1\r\n" + kHostLine);
      // Far more than the limit, or until the program stops taking them.
      for (int n = 0; open && n < 16 * 1024; ++n) open = client.send_text(line);
      answers[i] = client.read_all(10s);
    });
  }
  for (auto& flooder : flooders) flooder.join();
  for (const std::string& answer : answers) {
    EXPECT_EQ(status_of(answer), 431) << answer.substr(0, 200);
  }
  EXPECT_LE(program.count("cabeçalhos acima de 64 KiB"), kFlooders);
  if (!kSanitizedBuild) {
    EXPECT_LE(peak_kib(program.pid()), peak_before + 32 * 1024)
        << "peak " << peak_before / 1024 << " MiB before";
  }
  EXPECT_EQ(Browser().get("/keepalive").status, 200);
}

// The peak memory of `pid` once its start is over: the libraries it loads
// in the background after it answers take some tens of MiB.
long settled_peak_kib(int pid) {
  long peak = peak_kib(pid);
  for (int i = 0; i < 15; ++i) {
    std::this_thread::sleep_for(1s);
    const long now = peak_kib(pid);
    if (now == peak) break;
    peak = now;
  }
  return peak;
}

TEST(Load, ChunkLinesAndTrailersWithoutEndAreCutOffWithoutCostingMemory) {
  Program program;
  const long peak_before = settled_peak_kib(program.pid());
  // Without a sign-in, as anyone on the machine could.
  const std::string head = "POST /login HTTP/1.1\r\n" + kHostLine +
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";
  std::string trailer_lines;
  while (trailer_lines.size() < (64u << 10)) {
    trailer_lines += "X-Final: " + std::string(100, 'b') + "\r\n";
  }
  const std::string extension(64u << 10, 'a');
  struct Case {
    const char* name;
    std::string start;   // after the head
    std::string filler;  // then again and again
    int status;
    const char* line;
  } cases[] = {
      {"a chunk extension", "1;x=", extension, 400, "linha de tamanho de parte acima de 4 KiB"},
      {"the last chunk's extension", "5\r\nemail\r\n0;x=", extension, 400,
       "linha de tamanho de parte acima de 4 KiB"},
      {"the trailer", "5\r\nemail\r\n0\r\n", trailer_lines, 431,
       "campos finais do corpo em partes acima de 64 KiB"},
  };
  constexpr int kFlooders = 4;
  constexpr std::size_t kSentByEach = std::size_t{32} << 20;
  for (const Case& c : cases) {
    std::vector<std::string> answers(kFlooders);
    std::vector<std::thread> flooders;
    for (std::string& answer : answers) {
      flooders.emplace_back([&, &answer = answer] {
        RawConnection client(program);
        bool open = client.send_text(head + c.start);
        // Far more than any limit, or until the program stops taking them.
        for (std::size_t sent = 0; open && sent < kSentByEach; sent += c.filler.size()) {
          open = client.send_text(c.filler);
        }
        answer = client.read_all(10s);
      });
    }
    for (auto& flooder : flooders) flooder.join();
    for (const std::string& answer : answers) {
      EXPECT_EQ(status_of(answer), c.status) << c.name << ": " << answer.substr(0, 200);
    }
    EXPECT_GE(program.count(c.line), 1) << c.name;
  }
  // One line per connection at most.
  EXPECT_LE(program.count("⚠️  Conexão recusada: "), 3 * kFlooders) << program.console();
  if (!kSanitizedBuild) {
    EXPECT_LE(peak_kib(program.pid()), peak_before + 32 * 1024)
        << "peak " << peak_before / 1024 << " MiB before";
  }
  std::cout << "peak " << peak_before / 1024 << " MiB before, " << peak_kib(program.pid()) / 1024
            << " MiB after " << 3 * kFlooders * (kSentByEach >> 20) << " MiB of endless lines\n";
  EXPECT_EQ(Browser().get("/keepalive").status, 200);
}

// Raises this process's limit of open files (which the programs it starts
// inherit) towards `wanted`, as far as the hard limit allows; gives the
// limit now in force.
rlim_t raise_open_files(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

// Connections that hold slots of the program as hostile clients do, driven
// from one thread: each keeps doing what its kind does, and one that the
// program closes comes back at once.
class Holders {
 public:
  enum class Kind {
    kIdle,       // connects and sends nothing
    kKeepAlive,  // GET /keepalive every 1.5 s on the same connection
    kSlowBody,   // a body that never ends, a byte every 8 s
  };
  Holders(Kind kind, int count) : kind_(kind) {
    for (int i = 0; i < count; ++i) holders_.push_back(open());
    thread_ = std::thread([this] { run(); });
  }
  ~Holders() {
    stop_ = true;
    thread_.join();
    for (const Holder& holder : holders_) close(holder.fd);
  }
  Holders(const Holders&) = delete;
  Holders& operator=(const Holders&) = delete;

  // How many times the program closed one of them.
  int closed() const { return closed_; }

 private:
  struct Holder {
    int fd = -1;
    steady_clock::time_point next;  // of the next thing to send
  };

  Holder open() const {
    Holder holder;
    holder.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5000);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)connect(holder.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fcntl(holder.fd, F_SETFL, fcntl(holder.fd, F_GETFL) | O_NONBLOCK);
    holder.next = steady_clock::now();
    if (kind_ == Kind::kSlowBody) {
      send_text(holder, "POST /login HTTP/1.1\r\n" + kHostLine +
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 100000\r\n\r\n");
      holder.next += 8s;
    }
    return holder;
  }

  static void send_text(const Holder& holder, const std::string& text) {
    (void)!::send(holder.fd, text.data(), text.size(), MSG_NOSIGNAL);
  }

  void run() {
    const std::string keepalive = "GET /keepalive HTTP/1.1\r\n" + kHostLine + "\r\n";
    char buffer[4096];
    while (!stop_) {
      const auto now = steady_clock::now();
      for (Holder& holder : holders_) {
        ssize_t n;
        while ((n = recv(holder.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          close(holder.fd);
          holder = open();
          ++closed_;
          continue;
        }
        if (kind_ == Kind::kIdle || now < holder.next) continue;
        send_text(holder, kind_ == Kind::kKeepAlive ? keepalive : "a");
        holder.next = now + (kind_ == Kind::kKeepAlive ? 1500ms : 8000ms);
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  const Kind kind_;
  std::vector<Holder> holders_;  // only the thread touches them once it runs
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::thread thread_;
};

TEST(Load, HostileConnectionsLeaveRoomForANewBrowser) {
  const rlim_t open_files_limit = raise_open_files(8192);
  Program program;
  const long peak_before = settled_peak_kib(program.pid());
  struct Case {
    const char* name;
    Holders::Kind kind;
    int count;
  } cases[] = {
      {"300 kept alive, /keepalive every 1.5 s", Holders::Kind::kKeepAlive, 300},
      {"300 sending bodies at a byte every 8 s", Holders::Kind::kSlowBody, 300},
      {"300 idle", Holders::Kind::kIdle, 300},
      {"3,000 sending bodies at a byte every 8 s", Holders::Kind::kSlowBody, 3000},
      {"3,000 idle", Holders::Kind::kIdle, 3000},
  };
  std::string report;
  for (const Case& c : cases) {
    if (static_cast<rlim_t>(c.count) + 64 > open_files_limit) {
      report += std::string(c.name) + ": skipped, " + std::to_string(open_files_limit) +
                " open files at most\n";
      continue;
    }
    Holders holders(c.kind, c.count);
    // They fill every slot, and the kernel's queue behind them.
    std::this_thread::sleep_for(2s);
    double slowest = 0;
    for (int i = 0; i < 3; ++i) {
      const auto asked = steady_clock::now();
      const std::string answer = raw_exchange(
          program, "GET /keepalive HTTP/1.1\r\n" + kHostLine + "Connection: close\r\n\r\n", 30s);
      const double waited = std::chrono::duration<double>(steady_clock::now() - asked).count();
      slowest = std::max(slowest, waited);
      EXPECT_EQ(status_of(answer), 200) << c.name << ", browser " << i;
      std::this_thread::sleep_for(1s);
    }
    // Speed is measured in bench/; this only says that the browser got in.
    EXPECT_LT(slowest, 10.0) << c.name;
    char line[160];
    std::snprintf(line, sizeof line, "%s: a new browser answered in %.3f s at most (%d closed)\n",
                  c.name, slowest, holders.closed());
    report += line;
  }
  std::cout << report << "peak " << peak_before / 1024 << " MiB before, "
            << peak_kib(program.pid()) / 1024 << " MiB after\n";
  // A connection that holds a slot costs its socket and a small buffer.
  if (!kSanitizedBuild) {
    EXPECT_LE(peak_kib(program.pid()), peak_before + 64 * 1024);
  }
  EXPECT_TRUE(program.running());
  EXPECT_LE(program.count("conexões atingido"), 2)
      << lines_around(program.console(), "conexões atingido");
}

TEST(Load, ClientsSendingAByteASecondHoldNoWorkerFromANewBrowser) {
  Program program;
  constexpr int kSlow = 64;
  const std::string request = "GET /keepalive HTTP/1.1\r\n" + kHostLine + "\r\n";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) slow.push_back(std::make_unique<RawConnection>(program));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (std::size_t at = 0; !stop && at < request.size(); ++at) {
      for (auto& client : slow) client->send_text(request.substr(at, 1));
      for (int tick = 0; tick < 10 && !stop; ++tick) std::this_thread::sleep_for(100ms);
    }
  });
  const auto started = steady_clock::now();
  // While all of them trickle, a new browser is answered at once, again and again.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(500ms);
    const auto asked = steady_clock::now();
    EXPECT_EQ(Browser().get("/keepalive").status, 200);
    if (!kSanitizedBuild) {
      EXPECT_LT(steady_clock::now() - asked, 1s) << "request " << i;
    }
  }
  // Their heads never came whole within 10 s of their first byte.
  for (auto& client : slow) {
    const std::string& answer = client->read_all(15s);
    EXPECT_EQ(status_of(answer), 408) << answer.substr(0, 200);
    EXPECT_TRUE(client->closed());
  }
  EXPECT_GE(steady_clock::now() - started, 9s);
  stop = true;
  trickle.join();
  EXPECT_LE(program.count("os cabeçalhos não chegaram em 10 s"), kSlow);
}

TEST(Load, BodiesThatStopOrCrawlAreDroppedWithATimeout) {
  Program program;
  struct Case {
    const char* name;
    std::chrono::milliseconds byte_every;  // 0: none after the first ones
    const char* line;
  } cases[] = {
      {"a body that stops", 0ms, "o corpo da requisição parou por mais de 10 s"},
      {"a body at a byte every 2 s", 2000ms, "o corpo da requisição chegou devagar demais"},
  };
  std::vector<std::thread> clients;
  for (const Case& c : cases) {
    clients.emplace_back([&program, &c] {
      RawConnection client(program);
      const auto started = steady_clock::now();
      ASSERT_TRUE(client.send_text("POST /login HTTP/1.1\r\n" + kHostLine +
                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: 1000\r\n\r\nemail=ana"));
      if (c.byte_every > 0ms) {
        while (!client.closed() && steady_clock::now() - started < 25s) {
          client.send_text("a");
          client.read_all(c.byte_every);
        }
      }
      const std::string& answer = client.read_all(20s);
      const auto waited = steady_clock::now() - started;
      EXPECT_EQ(status_of(answer), 408) << c.name << ": " << answer.substr(0, 200);
      EXPECT_TRUE(client.closed()) << c.name;
      EXPECT_GE(waited, 9s) << c.name;
      EXPECT_LE(waited, 15s) << c.name;
    });
  }
  // Meanwhile others are served.
  EXPECT_EQ(Browser().get("/keepalive").status, 200);
  for (auto& client : clients) client.join();
  for (const Case& c : cases) {
    EXPECT_TRUE(program.wait_for(c.line, 5s)) << c.name << "\n" << program.console();
    EXPECT_EQ(program.count(c.line), 1) << c.name;
  }
}

}  // namespace
}  // namespace velmora::testing
