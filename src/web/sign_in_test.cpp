#include "web/sign_in.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/local_clock.h"
#include "util/clock.h"
#include "util/date_time.h"

namespace velmora::web {
namespace {

class NoPages : public Responder {
 public:
  http::Response render(Request&, std::string_view, const output::PageValues&) override {
    return {};
  }
  http::Response redirect(std::string_view endpoint) override {
    http::Response r;
    r.status = 302;
    r.headers.emplace_back("Location", std::string(endpoint));
    return r;
  }
};

struct HookCase {
  const char* name;
  std::chrono::microseconds age;  // how long ago the sign-in was
  std::string endpoint;
  bool signed_in_after;
  bool redirected;
};

TEST(ConfigurarSessao, EndsSignInsStrictlyOlderThanTheLimit) {
  using namespace std::chrono;
  const HookCase cases[] = {
      {"fresh", seconds(10), "index", true, false},
      {"exactly the limit", seconds(1800), "index", true, false},
      {"a microsecond past the limit", seconds(1800) + microseconds(1), "appinfo", false, true},
      {"past the limit, signing in again", seconds(1801), "login", false, false},
      {"clock set back", -seconds(600), "index", true, false},
  };
  NoPages pages;
  // A fixed clock: the age is exactly what each case says.
  FixedClock clock(system_clock::now());
  ScopedClock in_force(clock);
  const LocalDateTime now = local_now();
  for (const auto& c : cases) {
    http::Session session;
    record_sign_in(session, "ana@exemplo.com", now - c.age);
    http::Request head("GET", "/", {}, {});
    Request request(head, session, pages);
    request.set_endpoint(c.endpoint);
    auto answer = configurar_sessao(request);
    EXPECT_EQ(request.signed_in(), c.signed_in_after) << c.name;
    EXPECT_EQ(answer.has_value(), c.redirected) << c.name;
    if (answer) {
      EXPECT_EQ(answer->headers.at(0).second, "login") << c.name;
    }
  }
}

TEST(ConfigurarSessao, UnreadableSignInTimeEndsTheSignIn) {
  NoPages pages;
  for (const char* when : {"ontem", "2025-03-14T10:15:00+00:00"}) {
    http::Session session;
    record_sign_in(session, "ana@exemplo.com", local_now());
    session.set("ultimo_login", when);
    http::Request head("GET", "/nada", {}, {});
    Request request(head, session, pages);
    EXPECT_TRUE(configurar_sessao(request).has_value()) << when;
    EXPECT_TRUE(request.session().empty()) << when;
  }
  // Without a sign-in time there is no age to check.
  http::Session session;
  record_sign_in(session, "ana@exemplo.com", local_now());
  session.set("ultimo_login", "");
  http::Request head("GET", "/", {}, {});
  Request request(head, session, pages);
  EXPECT_FALSE(configurar_sessao(request).has_value());
  EXPECT_TRUE(request.signed_in());
}

TEST(ConfigurarSessao, ACookieKeptFromBeforeTheSignInEndedOpensNothing) {
  NoPages pages;
  struct Case {
    const char* name;
    std::function<void(http::Session&)> end;
  } cases[] = {
      {"the sign-in page",
       [&](http::Session& s) {
         http::Request head("GET", "/login", {}, {});
         Request request(head, s, pages);
         login(request);
       }},
  };
  for (const Case& c : cases) {
    http::Session session;
    record_sign_in(session, "ana@exemplo.com", local_now());
    http::Session copy = session;
    c.end(session);
    http::Request head("GET", "/", {}, {});
    Request request(head, copy, pages);
    request.set_endpoint("index");
    EXPECT_TRUE(configurar_sessao(request).has_value()) << c.name;
    EXPECT_FALSE(request.signed_in()) << c.name;
  }
  // A sign-in this run never made, whatever it holds.
  http::Session forged;
  forged.set("usuario", "ana@exemplo.com");
  forged.set("ultimo_login", iso_text(local_now()));
  forged.set("session_id", "0123456789abcdef0123456789abcdef");
  http::Request head("GET", "/", {}, {});
  Request request(head, forged, pages);
  EXPECT_TRUE(configurar_sessao(request).has_value());
}

// A live sign-in was dropped after 256 newer ones, even when those had all
// ended again.
TEST(ConfigurarSessao, OnlyLiveSignInsPushOutALiveOne) {
  NoPages pages;
  auto still_signed_in = [&](const http::Session& session) {
    http::Request head("GET", "/", {}, {});
    Request request(head, session, pages);
    request.set_endpoint("index");
    return !configurar_sessao(request).has_value() && request.signed_in();
  };
  auto sign_in = [] {
    http::Session session;
    record_sign_in(session, "ana@exemplo.com", local_now());
    return session;
  };
  http::Session kept = sign_in();
  for (int i = 0; i < 1000; ++i) {
    http::Session ended = sign_in();
    http::Request head("GET", "/login", {}, {});
    Request request(head, ended, pages);
    login(request);
  }
  EXPECT_TRUE(still_signed_in(kept));
  // The bound on live ones stays: the oldest goes first.
  std::vector<http::Session> newer;
  for (int i = 0; i < 255; ++i) newer.push_back(sign_in());
  EXPECT_TRUE(still_signed_in(kept));
  newer.push_back(sign_in());
  EXPECT_FALSE(still_signed_in(kept));
  EXPECT_TRUE(still_signed_in(newer.front()));
}

}  // namespace
}  // namespace velmora::web
