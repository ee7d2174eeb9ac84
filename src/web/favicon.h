// The program's icon as the pages see it: a favicon value for every page and
// the route /favicon.ico.
#pragma once

#include "output/page_values.h"
#include "web/request.h"

namespace velmora::web {

// The page value favicon_url for the page being rendered: "/favicon.ico" when
// the icon is an .ico file, the icon's data URL for any other icon, and no
// value when there is no icon or its data URL could not be made. Looks the
// icon up afresh (printing the lookup's line). Safe from any request thread.
output::PageValues inject_favicon();

// GET /favicon.ico: the icon file, shown inline, with the content type
// image/vnd.microsoft.icon whatever its format; an empty 204 answer when there
// is no icon file.
http::Response favicon(Request& request);

}  // namespace velmora::web
