// How the user directory's HTTPS request treats certificate revocation.
#pragma once

#include <curl/curl.h>

namespace velmora::web {

// The TLS options (CURLOPT_SSL_OPTIONS) of the directory request. Revocation
// is checked where it can be, and a certificate known to be revoked is
// refused; but Windows' Schannel would also refuse every certificate whose
// revocation it cannot check, which is what happens behind proxies, TLS
// inspection and strict firewalls (0x80092012, 0x80092013), so that check is
// made on a best-effort basis. The other TLS libraries ignore the option.
inline long directory_ssl_options() { return CURLSSLOPT_REVOKE_BEST_EFFORT; }

}  // namespace velmora::web
