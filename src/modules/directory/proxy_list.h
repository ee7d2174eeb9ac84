// Choosing a proxy from a list in the form Windows keeps them.
#pragma once

#include <string>
#include <string_view>

namespace velmora::web {

// The proxy for `url` that a Windows proxy list names, as an address for the
// HTTPS client ("http://host:port", "socks4://host:port"), or empty when the
// URL goes direct. `list` holds entries "[scheme=]host[:port]" separated by
// ";" or blanks: an entry for the URL's own scheme wins, then one without a
// scheme, then a "socks=" entry. `bypass` holds the hosts that go direct,
// separated by ";", "," or blanks, "*" matching any text, "<local>" every
// host name without a dot.
std::string proxy_from_list(std::string_view list, std::string_view bypass, std::string_view url);

}  // namespace velmora::web
