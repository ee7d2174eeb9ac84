#include "modules/directory/proxy_list.h"

#include <gtest/gtest.h>

namespace velmora::web {
namespace {

constexpr char kDirectory[] = "https://velmora-demo.firebaseio.com/usuarios.json";

TEST(ProxyListTest, TakesTheEntryForTheSchemeThenOneForAllThenSocks) {
  struct Case {
    const char* list;
    const char* expected;
  } cases[] = {
      {"proxy.empresa:8080", "http://proxy.empresa:8080"},
      {"http=web:80;https=seguro:8443", "http://seguro:8443"},
      {"HTTPS=seguro:8443 http=web:80", "http://seguro:8443"},
      // An entry for plain HTTP alone leaves HTTPS direct.
      {"http=web:80", ""},
      {"http=web:80;todos:3128", "http://todos:3128"},
      {"ftp=f:21;socks=meias:1080", "socks4://meias:1080"},
      {"https=http://seguro:8443", "http://seguro:8443"},
      {"https=", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxy_from_list(c.list, "", kDirectory), c.expected) << "list: " << c.list;
  }
}

TEST(ProxyListTest, SendsTheHostsOfTheBypassListDirect) {
  struct Case {
    const char* bypass;
    const char* url;
    bool direct;
  } cases[] = {
      {"*.firebaseio.com", kDirectory, true},
      {"*.FIREBASEIO.com;<local>", kDirectory, true},
      {"<local>", kDirectory, false},
      {"<local>", "https://servidor:8443/usuarios.json", true},
      {"10.*, 192.168.*", "https://10.0.0.5/usuarios.json", true},
      {"10.*, 192.168.*", "https://110.0.0.5/usuarios.json", false},
      {"https://velmora-demo.firebaseio.com", kDirectory, true},
      {"exemplo.com", "https://exemplo.com.br/usuarios.json", false},
      {"*", "https://user:pass@qualquer:1/x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxy_from_list("proxy:3128", c.bypass, c.url).empty(), c.direct)
        << "bypass: " << c.bypass << " url: " << c.url;
  }
}

}  // namespace
}  // namespace velmora::web
