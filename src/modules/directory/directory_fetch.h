// The HTTPS client that fetches the user directory (libcurl).
#pragma once

#include <string>

#include "util/result.h"

namespace velmora::web {

// The directory's answer, whatever its HTTP status.
struct DirectoryResponse {
  long status = 0;  // the HTTP status
  std::string body;
};

// Starts libcurl for the process; a kSystem error when it cannot start.
Status start_https_client();

// GETs `url` (10 s time-out, standard certificate verification against
// `ca_file` when not empty, else the system's, revocation checked where it can
// be), through the proxy that the system's settings name for it, answering a
// proxy's Negotiate or NTLM challenge with the user's own logon. Without an
// answer, an error with the client's description, of kind kTimeout when the
// time-out passed, kUnreachable when the directory or the proxy could not be
// reached or spoken to securely, kSystem for any other failure. Never throws.
Result<DirectoryResponse> fetch_directory(const std::string& url, const std::string& ca_file);

// The TLS options (CURLOPT_SSL_OPTIONS) of the directory request. Revocation
// is checked where it can be, and a certificate known to be revoked is
// refused; but Windows' Schannel would also refuse every certificate whose
// revocation it cannot check, which is what happens behind proxies, TLS
// inspection and strict firewalls (0x80092012, 0x80092013), so that check is
// made on a best-effort basis. The other TLS libraries ignore the option.
long directory_ssl_options();

}  // namespace velmora::web
