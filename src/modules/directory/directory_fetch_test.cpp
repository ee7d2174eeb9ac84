#include "modules/directory/directory_fetch.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace velmora::web {
namespace {

// Wine's Schannel does not report a revocation list it cannot reach, so the
// sign-in under Wine cannot show what Windows does there; the option is
// checked here.
TEST(DirectoryFetchTest, RevocationIsCheckedWhereItCanBeAndNeverSwitchedOff) {
  EXPECT_EQ(directory_ssl_options() & CURLSSLOPT_REVOKE_BEST_EFFORT,
            static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  EXPECT_EQ(directory_ssl_options() & CURLSSLOPT_NO_REVOKE, 0);
}

}  // namespace
}  // namespace velmora::web
