// Faults around the program's application, in process: the output folder
// taken away, made read-only or full, the work folder swept or emptied under
// running merges, a full work folder, uploads of visitors that would fill a
// small disk, and a user directory that is slow, drops the connection or
// answers garbage.
//
// The file-system faults need mounts that nobody else sees: the test gives
// its thread a private mount namespace (as root) before it starts the
// application, whose threads then share it, and skips where that is not
// allowed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include "in_process_app.h"
#include "reliability/pdf_text.h"
#include "reliability/tool_checks.h"
#include "tools/test_images.h"

namespace velmora::testing {
namespace {

using namespace reliability;

// Gives this thread, and the threads it starts from now on (the
// application's among them), a mount namespace of its own whose mounts never
// reach the rest of the machine.
bool private_mounts() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A mount on `dir` for the life of the object.
class Mount {
 public:
  // A tmpfs of `kib` KiB.
  static std::unique_ptr<Mount> tmpfs(const fs::path& dir, int kib) {
    // A work folder that others could enter would not be used.
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
    return std::unique_ptr<Mount>(new Mount(dir));
  }
  // `dir` itself, read-only.
  static std::unique_ptr<Mount> read_only(const fs::path& dir) {
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
    auto m = std::unique_ptr<Mount>(new Mount(dir));
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return nullptr;
    }
    return m;
  }
  ~Mount() { umount2(dir_.c_str(), MNT_DETACH); }

 private:
  explicit Mount(fs::path dir) : dir_(std::move(dir)) {}
  fs::path dir_;
};

// A PDF of one page carrying `bytes` of data that does not compress, so that
// the upload and every result made from it weigh about as much.
std::string heavy_pdf(std::size_t bytes) {
  std::string noise(bytes, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  PdfText pdf = pages_sharing_one_content(1);
  pdf.stream(5,
             "/Type /XObject /Subtype /Image /Width " + std::to_string(bytes) +
                 " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             noise)
      .object(10,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
              " /Resources << /Font << /F1 3 0 R >> /XObject << /Im 5 0 R >> >> >>");
  return pdf.file();
}

// One request of each tool whose upload is `pdf`, and the message of its
// catch-all.
struct ToolCase {
  const char* route;
  std::vector<Part> parts;
  const char* catch_all;
};
std::vector<ToolCase> tool_cases(const std::string& pdf) {
  return {
      {"/proteger", {pdf_part("pdf", "a.pdf", pdf), Part::text("senha", "segredo")}, kPdfCatchAll},
      {"/separar", {pdf_part("pdf", "a.pdf", pdf)}, kPdfCatchAll},
      {"/juntar", {pdf_part("pdfs", "a.pdf", pdf), pdf_part("pdfs", "b.pdf", pdf)}, kMergeCatchAll},
      {"/imagens",
       {Part::file("imagens", "a.png",
                   tools::testing::encoded(tools::testing::flat_image(300, 200, {1, 2, 3}), ".png"),
                   "image/png")},
       kImagesCatchAll},
  };
}

// The work folder's names that match `pattern`.
std::vector<std::string> names_matching(const fs::path& folder, const std::string& pattern) {
  std::vector<std::string> names;
  for (const std::string& name : list_names(folder)) {
    if (std::regex_match(name, std::regex(pattern))) names.push_back(name);
  }
  return names;
}

TEST(Faults, OutputFolderDeletedAfterTheGuardIsMadeAgainAndTheDownloadFollows) {
  TempFolder output;
  InProcessApp program;
  Browser browser = signed_in(program, output.path() / "saida");
  // The guard has passed once the upload is saved in the work folder; the
  // folder goes then, while the tool still works on a large file.
  std::atomic<bool> removed{false};
  std::atomic<bool> stop{false};
  std::thread remover([&] {
    while (!stop && !removed) {
      for (const std::string& name : list_names(program.upload_folder())) {
        if (name.rfind("input_", 0) == 0) {
          fs::remove_all(output.path() / "saida");
          removed = true;
        }
      }
      std::this_thread::sleep_for(200us);
    }
  });
  Answer answer = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "a.pdf", heavy_pdf(30000000)), Part::text("senha", "segredo")});
  stop = true;
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_TRUE(is_download(answer, "protegido_a.pdf")) << answer.body.substr(0, 300);
  ASSERT_TRUE(fs::is_directory(output.path() / "saida"));
  EXPECT_EQ(names_matching(output.path() / "saida", "protegido_a_\\d{8}_\\d{6}\\.pdf").size(), 1u);
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
}

TEST(Faults, MergesRacedBySweepsOrVanishingInputsAreWholeOrFailedNeverPartial) {
  // 20 files of 40 pages: each merge saves 20 uploads and writes 800 pages,
  // long enough for many sweeps to fall into it.
  constexpr int kFiles = 20;
  constexpr int kPages = 40;
  std::vector<Part> parts;
  std::vector<std::string> whole;  // the text of every page of a whole merge
  for (int f = 1; f <= kFiles; ++f) {
    const std::string prefix = "Arquivo" + std::to_string(f);
    parts.push_back(
        pdf_part("pdfs", prefix + ".pdf", pdf_bytes(tools::testing::numbered_pdf(kPages, prefix))));
    for (int p = 1; p <= kPages; ++p) whole.push_back(prefix + " " + std::to_string(p));
  }
  struct Case {
    const char* name;
    bool may_fail;  // with the catch-all, never with part of the pages
    // One round of the race, run again and again while the merges go on;
    // true when it took something away.
    std::function<bool(InProcessApp&)> race;
  } cases[] = {
      {"sign-outs of another browser, each sweeping the work folder", false,
       [](InProcessApp& program) {
         Browser other(program);
         return other.sign_in() && other.get("/logout").status == 302;
       }},
      {"saved uploads deleted by another program", true,
       [](InProcessApp& program) {
         bool removed = false;
         for (const std::string& name : list_names(program.upload_folder())) {
           std::error_code ignored;
           if (name.rfind("temp_", 0) == 0) {
             removed |= fs::remove(program.upload_folder() / name, ignored);
           }
         }
         return removed;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder output;
    InProcessApp program;
    constexpr int kBrowsers = 4;
    constexpr int kEach = 3;
    std::vector<Browser> browsers;
    for (int b = 0; b < kBrowsers; ++b) browsers.push_back(signed_in(program, output.path()));

    std::atomic<bool> stop{false};
    std::atomic<int> races{0};
    std::thread racer([&] {
      while (!stop) races += c.race(program);
    });
    std::vector<std::vector<Answer>> answers(kBrowsers);
    {
      std::vector<std::jthread> merging;
      for (int b = 0; b < kBrowsers; ++b) {
        merging.emplace_back([&, b] {
          for (int i = 0; i < kEach; ++i) {
            answers[b].push_back(browsers[b].post_multipart("/juntar", parts));
          }
        });
      }
    }
    stop = true;
    racer.join();
    EXPECT_GT(races, 0);

    int failed = 0;
    for (const auto& of_browser : answers) {
      for (const Answer& a : of_browser) {
        if (is_download(a, "pdfs_juntados.pdf")) {
          EXPECT_EQ(page_texts(a.body), whole) << "a partial merge came back as a success";
        } else {
          EXPECT_TRUE(shows(a, kMergeCatchAll)) << a.status << " " << a.body.substr(0, 300);
          ++failed;
        }
      }
    }
    if (!c.may_fail) {
      EXPECT_EQ(failed, 0) << program.console();
    }
    // What reached the output folder is whole too, one copy per download.
    std::vector<std::string> copies = list_names(output.path());
    EXPECT_EQ(copies.size(), std::size_t{kBrowsers * kEach} - failed);
    for (const std::string& name : copies) {
      EXPECT_EQ(page_texts(read_file(output.path() / name)), whole) << name;
    }
  }
}

TEST(Faults, ReadOnlyOutputFolderEndsInTheCatchAllKeepingTheResultForTheSweep) {
  if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here";
  TempFolder output;
  InProcessApp program;
  Browser browser = signed_in(program, output.path());
  auto read_only = Mount::read_only(output.path());
  ASSERT_TRUE(read_only);
  int failures = 0;
  for (const ToolCase& c : tool_cases(good_pdf())) {
    SCOPED_TRACE(c.route);
    Answer a = browser.post_multipart(c.route, c.parts);
    EXPECT_TRUE(shows(a, c.catch_all)) << a.status << " " << a.body.substr(0, 200);
    EXPECT_TRUE(program.wait_for("❌ Erro ao ", 5s, ++failures)) << program.console();
  }
  // Each tool's result stays for the sweep; no saved upload does.
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
  EXPECT_EQ(list_names(program.upload_folder()).size(), 4u) << program.console();
  read_only.reset();
  EXPECT_EQ(list_names(output.path()), std::vector<std::string>{});
}

TEST(Faults, FullWorkFolderEndsInTheCatchAllAndTheNextRequestWorks) {
  if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here";
  TempFolder world;
  TempFolder output;
  fs::create_directories(world.path() / "quillet_temp");
  auto full = Mount::tmpfs(world.path() / "quillet_temp", 256);
  ASSERT_TRUE(full);
  WorldOptions options;
  options.env["TMPDIR"] = world.path().string();
  InProcessApp program(options);
  Browser browser = signed_in(program, output.path());
  // Uploads and results of 400 KB do not fit in 256 KiB.
  for (const ToolCase& c : tool_cases(heavy_pdf(400000))) {
    if (std::string(c.route) == "/imagens") continue;  // its small image fits
    SCOPED_TRACE(c.route);
    Answer a = browser.post_multipart(c.route, c.parts);
    EXPECT_TRUE(shows(a, c.catch_all)) << a.status << " " << a.body.substr(0, 200);
    EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
  }
  // An upload that fits whose result does not: 150 KB saved, and a split
  // archive and a merge of it that need more than what is left.
  Answer split = browser.post_multipart("/separar", {pdf_part("pdf", "b.pdf", heavy_pdf(150000))});
  EXPECT_TRUE(shows(split, kPdfCatchAll) || is_download(split, "paginas_b.zip"));
  Answer merge = browser.post_multipart("/juntar", {pdf_part("pdfs", "a.pdf", heavy_pdf(100000)),
                                                    pdf_part("pdfs", "b.pdf", heavy_pdf(100000))});
  EXPECT_TRUE(shows(merge, kMergeCatchAll) || is_download(merge, "pdfs_juntados.pdf"));
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
  EXPECT_TRUE(program.running());

  // Once the sweep has made room, the same kind of request goes through.
  ASSERT_EQ(browser.get("/logout").status, 302);
  browser = signed_in(program, output.path());
  Answer small = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "c.pdf", good_pdf()), Part::text("senha", "segredo")});
  EXPECT_TRUE(is_download(small, "protegido_c.pdf")) << small.body.substr(0, 200);
}

// The bytes that the files under `folder` take: on a file system of their
// own, all that it holds; else the sum of the files' sizes.
std::uint64_t disk_used(const fs::path& folder, bool own_file_system) {
  if (own_file_system) {
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) != 0) return 0;
    return std::uint64_t{disk.f_blocks - disk.f_bfree} * disk.f_frsize;
  }
  std::uint64_t used = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file(ec)) used += it->file_size(ec);
  }
  return used;
}

TEST(Faults, UploadsOfRequestsTheGuardsRefuseAreWrittenNowhere) {
  // A small disk for the program's temporary folder where the test may
  // mount one; elsewhere the growth of that folder is measured.
  const bool own_disk = private_mounts();
  TempFolder world;
  std::unique_ptr<Mount> disk;
  if (own_disk) {
    disk = Mount::tmpfs(world.path(), 48 * 1024);
    ASSERT_TRUE(disk);
  }
  WorldOptions options;
  options.env["TMPDIR"] = world.path().string();
  InProcessApp program(options);
  TempFolder output;
  Browser user = signed_in(program, output.path());
  Browser gone(program);
  ASSERT_TRUE(gone.sign_in());
  const std::string signed_out = gone.cookie;
  ASSERT_EQ(gone.get("/logout").status, 302);

  // Each upload holds 20 MiB and waits for its end: four of them, kept,
  // would not fit on the small disk.
  constexpr std::size_t kHeld = std::size_t{20} << 20;
  const std::string head =
      "--limite\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"a.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n";
  const std::string tail =
      "\r\n--limite\r\nContent-Disposition: form-data; name=\"senha\"\r\n\r\n"
      "segredo\r\n--limite--\r\n";
  const std::string held(kHeld, 'x');
  struct Case {
    const char* name;
    std::string cookie;
    std::string headers;
    int connections;
    bool kept;
    int status;
  } cases[] = {
      {"without a cookie", "", "", 4, false, 302},
      {"with a cookie signed out", signed_out, "", 4, false, 302},
      {"the user's cookie, from another site", user.cookie, "Sec-Fetch-Site: same-site\r\n", 4,
       false, 403},
      {"the user's own page", user.cookie, "Sec-Fetch-Site: same-origin\r\n", 1, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = disk_used(world.path(), own_disk);
    std::vector<std::unique_ptr<RawConnection>> uploads;
    for (int i = 0; i < c.connections; ++i) {
      uploads.push_back(std::make_unique<RawConnection>(program));
      ASSERT_TRUE(uploads.back()->send_text(
          "POST /proteger HTTP/1.1\r\nHost: " + program.host() + "\r\n" +
          (c.cookie.empty() ? "" : "Cookie: velmora_session=" + c.cookie + "\r\n") + c.headers +
          "Content-Type: multipart/form-data; boundary=limite\r\nConnection: close\r\n"
          "Content-Length: " +
          std::to_string(head.size() + held.size() + tail.size()) + "\r\n\r\n" + head + held));
    }
    std::this_thread::sleep_for(500ms);
    const std::uint64_t during = disk_used(world.path(), own_disk) - before;
    std::cout << c.name << ": " << (during >> 10) << " KiB "
              << (own_disk ? "more on a 48 MiB disk" : "more in the temporary folder") << " while "
              << c.connections << " x " << (kHeld >> 20) << " MiB wait\n";
    if (c.kept) {
      EXPECT_GE(during, kHeld * 3 / 4) << "the measure sees what is kept";
    } else {
      EXPECT_LT(during, std::uint64_t{1} << 20);
      // Meanwhile the signed-in user's work has the disk it needs.
      Answer a = user.post_multipart("/proteger", {pdf_part("pdf", "b.pdf", heavy_pdf(2 << 20)),
                                                   Part::text("senha", "segredo")});
      EXPECT_TRUE(is_download(a, "protegido_b.pdf")) << a.status << " " << a.body.substr(0, 200);
    }
    // Once whole, each gets the guard's answer, or the tool's.
    for (auto& upload : uploads) {
      ASSERT_TRUE(upload->send_text(tail));
      const std::string& answer = upload->read_all(30s);
      EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
      if (c.status == 302) {
        EXPECT_NE(answer.find("Location: /login\r\n"), std::string::npos);
      }
    }
  }
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
  EXPECT_TRUE(program.running());
}

TEST(Faults, FullOutputFolderEndsInTheCatchAllKeepingTheResultForTheSweep) {
  if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here";
  TempFolder output;
  InProcessApp program;
  auto full = Mount::tmpfs(output.path(), 64);
  ASSERT_TRUE(full);
  Browser browser = signed_in(program, output.path());
  // Full to the last block, so that no result fits, however small.
  {
    std::ofstream filler(output.path() / "cheio.bin", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  for (const ToolCase& c : tool_cases(heavy_pdf(200000))) {
    if (std::string(c.route) == "/imagens") continue;  // its result is small enough to fit
    SCOPED_TRACE(c.route);
    Answer a = browser.post_multipart(c.route, c.parts);
    EXPECT_TRUE(shows(a, c.catch_all)) << a.status << " " << a.body.substr(0, 200);
  }
  // A copy that did not fit leaves no part of itself in the output folder.
  EXPECT_EQ(list_names(output.path()), std::vector<std::string>{"cheio.bin"});
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
  EXPECT_EQ(list_names(program.upload_folder()).size(), 3u);
  EXPECT_TRUE(program.running());
}

TEST(Faults, SlowUserDirectoryHoldsOnlyItsOwnSignIn) {
  InProcessApp program;
  program.directory().set_mode(FakeDirectory::Mode::kSlow);
  program.directory().set_delay(3s);
  Browser slow(program);
  const auto start = std::chrono::steady_clock::now();
  std::thread sign_in([&] { EXPECT_TRUE(slow.sign_in()); });
  // While the sign-in waits for the directory, other requests are served.
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 5; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Browser(program).get("/keepalive").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  }
  sign_in.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(slow.get("/").status, 200);
}

TEST(Faults, UserDirectoryThatDropsTheConnectionOrAnswersGarbageRefusesTheSignIn) {
  InProcessApp program;
  const std::string nested(100000, '[');
  std::string huge = "[";
  for (int i = 0; i < 200000; ++i) huge += R"({"email": "x)" + std::to_string(i) + R"(@y.com"},)";
  huge += "null]";
  struct Case {
    const char* name;
    FakeDirectory::Mode mode;
    std::string document;
    const char* line;
  } cases[] = {
      {"connection dropped", FakeDirectory::Mode::kClose, "", "❌ Erro de conexão com Firebase\n"},
      {"JSON cut short", FakeDirectory::Mode::kDocument, R"({"u1": {"email": "ana@exem)",
       "❌ Erro na autenticação: "},
      {"arrays nested 100000 deep", FakeDirectory::Mode::kDocument, nested,
       "❌ Erro na autenticação: "},
      {"binary bytes", FakeDirectory::Mode::kDocument, std::string("\x00\xff\xfe\x01{", 5),
       "❌ Erro na autenticação: "},
      {"8 MB of records in an array", FakeDirectory::Mode::kDocument, huge,
       "❌ Erro na autenticação: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.directory().set_mode(c.mode);
    program.directory().set_document(c.document);
    const int before = program.count(c.line);
    Answer a = Browser(program).post_form("/login", {{"email", kEmail}, {"senha", kSenha}});
    EXPECT_TRUE(shows(a, "Credenciais inválidas ou erro de conexão.")) << a.body.substr(0, 200);
    EXPECT_TRUE(program.wait_for(c.line, 5s, before + 1)) << program.console();
    EXPECT_TRUE(a.header("set-cookie").empty() ||
                a.header("set-cookie").find("Max-Age=0") != std::string::npos);
  }
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace velmora::testing
