#include "modules/directory/system_proxy.h"

namespace velmora::web {

// libcurl reads https_proxy and no_proxy from the environment by itself.
std::string system_proxy_for(const std::string&) { return ""; }

}  // namespace velmora::web
