// A request of the program to a server on this machine: the program started
// again asks the running one to show its window.
#pragma once

#include <chrono>
#include <string>

#include "util/result.h"

namespace velmora::http {

struct LocalAnswer {
  int status = 0;
  std::string body;
};

// POSTs an empty body to `target` on `address`:`port` and reads the answer,
// all within `timeout`. kUnreachable when nothing accepted the connection,
// kTimeout when the time ran out, kSystem for any other failure.
Result<LocalAnswer> post_local(const std::string& address, unsigned short port,
                               const std::string& target, std::chrono::milliseconds timeout);

}  // namespace velmora::http
