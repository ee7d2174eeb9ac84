// Named values handed to a page template. The pages are the web layer's;
// the output layer's pages (the settings page, the tool pages) fill their
// values here, so the type sits with them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>

namespace velmora::output {

// Text is HTML-escaped by the page.
class PageValues {
 public:
  using Value = std::variant<std::string, bool>;
  PageValues& set(std::string name, std::string value);
  PageValues& set(std::string name, const char* value) {
    return set(std::move(name), std::string(value));
  }
  PageValues& set(std::string name, bool value);
  const std::map<std::string, Value>& values() const { return values_; }

 private:
  std::map<std::string, Value> values_;
};

}  // namespace velmora::output
