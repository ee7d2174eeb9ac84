// The proxy that the user's system settings name for the user directory.
#pragma once

#include <string>

namespace velmora::web {

// On Windows, the proxy the user's Internet settings name for `url`: through
// the automatic configuration script (PAC) or automatic detection when they
// are on, else the fixed proxy and its bypass list; as an address for the
// HTTPS client ("http://host:port"), or empty when the URL goes direct or the
// settings cannot be read. Elsewhere always empty: the HTTPS client itself
// follows the proxy environment variables there. Never throws; safe from
// several threads.
std::string system_proxy_for(const std::string& url);

}  // namespace velmora::web
