/*
 * Picks the proxy for a URL from a proxy list and its bypass list, both given as text. The list is
 * split into entries, the best one for the URL's scheme is chosen, and the bypass patterns are
 * then matched against the URL's host. Scheme, host and patterns are lowercased first, so
 * comparisons ignore ASCII case.
 */
#include "modules/directory/proxy_list.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace velmora::web {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The parts are views into `text`, which must outlive them. Empty parts are dropped: "a;;b" gives
// "a" and "b".
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "https" and "exemplo.com" of "https://exemplo.com:8443/x".
std::string_view scheme_of(std::string_view url) {
  std::size_t colon = url.find("://");
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

std::string_view host_of(std::string_view url) {
  std::size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  std::string_view rest = url.substr(start);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The path is already cut off, so an '@' there cannot be mistaken for the end of the user
  // information.
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host keeps its brackets, as its own colons would otherwise be taken for the port's:
  // "[::1]:8443" gives "[::1]".
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

// Whether `text` matches `pattern`, "*" standing for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching resumes after it.
      // "*ab" on "aab" fails at the second "a", restarts there and matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool bypassed(std::string_view bypass, const std::string& host) {
  for (std::string_view entry : split(bypass, "; ,\t")) {
    std::string pattern = lower(entry);
    if (pattern == "<local>") {
      // A name without a dot counts as local; the colon test keeps IPv6 addresses out.
      if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
      continue;
    }
    if (std::size_t scheme = pattern.find("://"); scheme != std::string::npos) {
      pattern.erase(0, scheme + 3);
    }
    if (wildcard_match(pattern, host)) return true;
  }
  return false;
}

}  // namespace

std::string proxy_from_list(std::string_view list, std::string_view bypass, std::string_view url) {
  const std::string scheme = lower(scheme_of(url));
  const std::string host = lower(host_of(url));
  std::string_view for_scheme, plain, socks;
  for (std::string_view entry : split(list, "; \t\r\n")) {
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (plain.empty()) plain = entry;
      continue;
    }
    std::string entry_scheme = lower(entry.substr(0, equals));
    std::string_view value = entry.substr(equals + 1);
    // An entry such as "https=" names no proxy and leaves the place to a later one.
    if (value.empty()) continue;
    if (entry_scheme == scheme && for_scheme.empty()) for_scheme = value;
    if (entry_scheme == "socks" && socks.empty()) socks = value;
  }
  std::string proxy;
  if (!for_scheme.empty()) {
    proxy = for_scheme;
  } else if (!plain.empty()) {
    proxy = plain;
  } else if (!socks.empty()) {
    proxy = socks.find("://") == std::string_view::npos ? "socks4://" + std::string(socks)
                                                        : std::string(socks);
  }
  if (proxy.empty() || bypassed(bypass, host)) return "";
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace velmora::web
