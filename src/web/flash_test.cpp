/*
 * Carries flashed messages through an encoded and decoded Session, then checks that they come out
 * once, in order, and vanish when it is cleared.
 */
#include "web/flash.h"

#include <gtest/gtest.h>

#include "http/session_cookie.h"

namespace velmora::web {
namespace {

TEST(Flash, MessagesReachTheNextRequestOnceAndGoWithTheSession) {
  http::Session session;
  session.set("usuario", "ana@exemplo.com");
  flash(session, "Defina a pasta de saída primeiro.");
  flash(session, "outra");
  http::Session next =
      http::decode_session(http::encode_session(session, "chave").value(), "chave");
  EXPECT_EQ(take_flashes(next),
            (std::vector<std::string>{"Defina a pasta de saída primeiro.", "outra"}));
  EXPECT_TRUE(next.modified());
  EXPECT_EQ(take_flashes(next), std::vector<std::string>{});
  // Taking the messages removes their own key alone, so other Session values stay.
  EXPECT_EQ(next.get("usuario"), "ana@exemplo.com");
  // Flashed again so that the empty result below comes from clear(), not from the earlier take.
  flash(next, "de novo");
  next.clear();
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(take_flashes(next), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora::web
