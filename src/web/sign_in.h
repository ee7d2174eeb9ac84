// Sign-in, sign-out, the home page and the before-request hook.
#pragma once

#include <optional>
#include <string>

#include "http/session.h"
#include "output/page_values.h"
#include "util/date_time.h"
#include "web/request.h"

namespace velmora::web {

// GET and POST /login.
http::Response login(Request& request);
// GET /logout.
http::Response logout(Request& request);
// GET /: the start page, which shows each tool's limits from `tool_limits`
// (output::add_limit_values, each tool's names after its endpoint and "_").
http::Response index(Request& request, const output::PageValues& tool_limits);

// The before-request hook: records the last-activity time and ends a sign-in
// older than SESSION_TIMEOUT (or whose time cannot be read), or one that this
// run no longer knows (signed out, or replaced by a newer sign-in), answering
// with a redirect to /login unless the request is for the sign-in itself.
std::optional<http::Response> configurar_sessao(Request& request);

// Whether `session` holds a sign-in that configurar_sessao lets through:
// signed in, known to this run and not too old. Changes nothing; safe from
// any thread.
bool sign_in_in_force(const http::Session& session);

// Fills the emptied `session` with a sign-in of `email` made at `when`: the
// address, the time and a new session_id, which the program remembers until
// the sign-in ends, so that a copy of the cookie opens nothing once the user
// has signed out. Safe from any thread.
void record_sign_in(http::Session& session, const std::string& email, LocalDateTime when);

}  // namespace velmora::web
