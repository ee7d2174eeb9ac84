// The HTTPS client that fetches the user directory (libcurl).
#pragma once

#include <string>

namespace velmora::web {

enum class FetchFailure { kNone, kTimeout, kConnection, kOther };

struct DirectoryFetch {
  FetchFailure failure = FetchFailure::kNone;
  std::string detail;  // the client's description of a failure
  long status = 0;     // the HTTP status, 0 without a response
  std::string body;
};

// Starts libcurl for the process. False with *error when it cannot start.
bool start_https_client(std::string* error);

// GETs `url` (10 s time-out, standard certificate verification against
// `ca_file` when not empty, else the system's, revocation checked where it can
// be), through the proxy that the system's settings name for it. Never
// throws.
DirectoryFetch fetch_directory(const std::string& url, const std::string& ca_file);

}  // namespace velmora::web
