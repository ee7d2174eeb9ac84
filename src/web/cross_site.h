// Requests another site made the browser send: a page open in the same
// browser can make it send a request to the program, cookie included (a
// page on another port of this machine counts as the same site), so a
// request that changes something or does work must show that it came from
// the program's own pages.
#pragma once

#include <optional>

#include "http/request.h"
#include "web/request.h"

namespace velmora::web {

// The refusal (403) of a request that changes state or does work (every
// POST; the GETs of /encerrar, /logout and the settings page's dialog, and
// of /login while its Session holds a sign-in, which it would end) when the
// browser says another site sent it (sent_by_another_site). Every other
// request passes.
std::optional<http::Response> refuse_other_sites(Request& request);

// Whether the browser says another site sent `request`: Sec-Fetch-Site
// other than "same-origin" or "none", or, without it, an Origin or Referer
// of another origin than the request's own. A request without any of these
// headers (a command-line client) was not. Needs the head only.
bool sent_by_another_site(const http::Request& request);

}  // namespace velmora::web
