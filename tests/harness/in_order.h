// An assertion on console output: lines that must come in a given order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {

// Whether `lines` appear in `text` in this order; the failure names the
// first line missing or out of order.
inline ::testing::AssertionResult InOrder(const std::string& text,
                                          const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    std::size_t found = text.find(line, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: " << line << "\nin:\n"
                                           << text;
    }
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velmora::testing
