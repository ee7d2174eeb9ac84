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
// be), through the proxy that the system's settings name for it. Without an
// answer, an error with the client's description, of kind kTimeout when the
// time-out passed, kUnreachable when the directory or the proxy could not be
// reached or spoken to securely, kSystem for any other failure. Never throws.
Result<DirectoryResponse> fetch_directory(const std::string& url, const std::string& ca_file);

}  // namespace velmora::web
