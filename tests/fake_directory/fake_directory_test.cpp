/*
 * Makes real HTTPS requests with libcurl against an in-process directory server and checks what a
 * client sees in its different modes. A test sets the document, mode or delay, calls fetch, and
 * compares the curl code, HTTP status and body with what that mode should give. The server's
 * request counter tells a connection refused during the TLS handshake from a request that arrived
 * and got no answer. Tests that hold a request open run fetch on a second thread and wait for the
 * counter before they disturb the server.
 */
#include "fake_directory.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "util/paths.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Mode = FakeDirectory::Mode;

// Status stays 0 when no HTTP response arrived; code then tells why.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string content_type;
  std::chrono::steady_clock::duration elapsed{};
};

struct FetchOptions {
  std::optional<std::filesystem::path> ca;  // none: libcurl's own trust store
  std::chrono::milliseconds timeout = 5s;
  std::string host = "127.0.0.1";
};

// Returning a number other than size * count would make libcurl abort the transfer with a write
// error.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// One GET of `url` with certificate and name checks on, as the program makes it.
Fetched fetch(std::string url, const FetchOptions& options) {
  Fetched fetched;
  curl_slist* connect_to = nullptr;
  if (options.host != "127.0.0.1") {
    url.replace(url.find("127.0.0.1"), std::string_view("127.0.0.1").size(), options.host);
    // Same port, reached at 127.0.0.1 whatever the name resolves to.
    connect_to = curl_slist_append(nullptr, (options.host + "::127.0.0.1:").c_str());
  }
  const std::string ca = options.ca ? path_to_utf8(*options.ca) : "";

  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  if (connect_to != nullptr) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
  // Limits the whole transfer, connection and handshake included. The option is variadic, so the
  // value must be passed as a long.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  // Some tests run fetch off the main thread, where timeouts based on signals would be unsafe.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);

  const auto start = std::chrono::steady_clock::now();
  fetched.code = curl_easy_perform(curl);
  fetched.elapsed = std::chrono::steady_clock::now() - start;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
  // The string belongs to the handle, so it is copied before cleanup; it stays null when the
  // response had no such header.
  char* content_type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
  if (content_type != nullptr) fetched.content_type = content_type;
  curl_easy_cleanup(curl);
  // libcurl does not copy this list, so it must live until the transfer is over. Freeing a null
  // list does nothing.
  curl_slist_free_all(connect_to);
  return fetched;
}

// True once the directory has seen `count` requests, false after 5 s.
bool wait_for_requests(const FakeDirectory& directory, int count) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (directory.requests() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class FakeDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  Fetched Fetch(std::chrono::milliseconds timeout = 5s) {
    return fetch(directory_.url(), {.ca = directory_.ca_file(), .timeout = timeout});
  }

  // Built anew for each test, so modes and request counts do not carry over.
  FakeDirectory directory_;
};

TEST_F(FakeDirectoryTest, ServesTheDocumentOverVerifiedTlsBy127001AndByLocalhost) {
  const std::string document = R"({"a":{"email":"ana@exemplo.com","senha":"ção 1"}})";
  directory_.set_document(document);

  Fetched fetched = Fetch();
  ASSERT_EQ(CURLE_OK, fetched.code) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(200, fetched.status);
  EXPECT_EQ(document, fetched.body);
  // A prefix match, so a charset parameter after the type is accepted.
  EXPECT_EQ(0u, fetched.content_type.rfind("application/json", 0)) << fetched.content_type;

  directory_.set_document("null");
  EXPECT_EQ("null", Fetch().body);
  // By name too, as the Windows program reaches it (Schannel checks DNS names only).
  Fetched by_name = fetch(directory_.url(), {.ca = directory_.ca_file(), .host = "localhost"});
  EXPECT_EQ(CURLE_OK, by_name.code) << curl_easy_strerror(by_name.code);
  EXPECT_EQ("null", by_name.body);
  EXPECT_EQ(3, directory_.requests());
}

TEST_F(FakeDirectoryTest, RejectsAClientThatDoesNotTrustItsCaOrNamesItOtherwise) {
  FakeDirectory other;
  const struct {
    const char* name;
    FetchOptions options;
  } cases[] = {
      {"libcurl's own trust store", {}},
      {"another directory's CA", {.ca = other.ca_file()}},
      {"a name it does not carry", {.ca = directory_.ca_file(), .host = "diretorio.invalid"}},
  };
  for (const auto& c : cases) {
    Fetched fetched = fetch(directory_.url(), c.options);
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, fetched.code)
        << c.name << ": " << curl_easy_strerror(fetched.code);
  }
  // Verification fails during the handshake, before an HTTP request is sent.
  EXPECT_EQ(0, directory_.requests());
}

TEST_F(FakeDirectoryTest, EachFailureModeFailsTheRequestItsOwnWay) {
  // Only the modes that never answer in time get a short client wait; the
  // others must fail for their own reason, not for a slow machine.
  const struct {
    const char* name;
    Mode mode;
    std::chrono::milliseconds client_wait;
    // An error status is still CURLE_OK, because fetch does not ask libcurl to fail on HTTP
    // errors.
    CURLcode code;
    long status;
  } cases[] = {
      {"slower than the client waits", Mode::kSlow, 300ms, CURLE_OPERATION_TIMEDOUT, 0},
      {"error status", Mode::kErrorStatus, 5s, CURLE_OK, 500},
      {"no answer", Mode::kNoAnswer, 300ms, CURLE_OPERATION_TIMEDOUT, 0},
      {"closed unanswered", Mode::kClose, 5s, CURLE_GOT_NOTHING, 0},
  };
  // Far beyond the 300 ms client wait, so the slow case must time out.
  directory_.set_delay(30s);
  directory_.set_error_status(500);
  int requests = 0;
  for (const auto& c : cases) {
    directory_.set_mode(c.mode);
    Fetched fetched = Fetch(c.client_wait);
    EXPECT_EQ(c.code, fetched.code) << c.name << ": " << curl_easy_strerror(fetched.code);
    EXPECT_EQ(c.status, fetched.status) << c.name;
    // Unanswered requests count too: after the third case the total is 3.
    EXPECT_EQ(++requests, directory_.requests()) << c.name;
  }
}

TEST_F(FakeDirectoryTest, NotJsonModeAnswers200WithABodyNoJsonParserAccepts) {
  directory_.set_mode(Mode::kNotJson);
  Fetched fetched = Fetch();
  ASSERT_EQ(CURLE_OK, fetched.code) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(200, fetched.status);
  EXPECT_FALSE(fetched.body.empty());
  EXPECT_FALSE(nlohmann::json::accept(fetched.body)) << fetched.body;
}

TEST_F(FakeDirectoryTest, SlowModeAnswersTheDocumentAfterItsDelay) {
  directory_.set_document("{}");
  directory_.set_mode(Mode::kSlow);
  directory_.set_delay(400ms);
  Fetched fetched = Fetch();
  ASSERT_EQ(CURLE_OK, fetched.code) << curl_easy_strerror(fetched.code);
  EXPECT_EQ("{}", fetched.body);
  // Just a lower bound, since a loaded machine may take longer.
  EXPECT_GE(fetched.elapsed, 400ms);
}

TEST_F(FakeDirectoryTest, HeldRequestIsDroppedWhenTheModeChanges) {
  directory_.set_mode(Mode::kNoAnswer);
  // The 20 s limit exceeds the 5 s wait below, so a result within that wait cannot come from the
  // client's own timeout.
  auto held = std::async(std::launch::async, [this] { return Fetch(20s); });
  // Changing the mode before the request arrives would let it be answered normally.
  ASSERT_TRUE(wait_for_requests(directory_, 1));

  directory_.set_mode(Mode::kDocument);
  ASSERT_EQ(std::future_status::ready, held.wait_for(5s));
  EXPECT_EQ(CURLE_GOT_NOTHING, held.get().code);
  EXPECT_EQ(CURLE_OK, Fetch().code);
}

TEST(FakeDirectoryLifetimeTest, DestructionReleasesHeldRequestsAndRemovesTheCaFile) {
  std::filesystem::path ca;
  // Declared outside the block because the destructor of a std::async future waits for its task;
  // inside, it would run before the directory's and sit out the client timeout.
  std::future<Fetched> held;
  {
    FakeDirectory directory;
    ca = directory.ca_file();
    ASSERT_TRUE(std::filesystem::is_regular_file(ca));
    directory.set_mode(Mode::kNoAnswer);
    // Captures copies, since the fetch is still running while the directory is destroyed.
    held = std::async(std::launch::async, [url = directory.url(), ca] {
      return fetch(url, {.ca = ca, .timeout = 20s});
    });
    ASSERT_TRUE(wait_for_requests(directory, 1));
  }
  ASSERT_EQ(std::future_status::ready, held.wait_for(5s));
  EXPECT_EQ(CURLE_GOT_NOTHING, held.get().code);
  EXPECT_FALSE(std::filesystem::exists(ca.parent_path()));
}

}  // namespace
}  // namespace velmora
