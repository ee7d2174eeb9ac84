// What happens to a download that a page of the window starts: a response sent
// as an attachment (every tool's result) becomes a file in the user's download
// folder, and a bar above the page tells the user where it went.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace velmora::window {

// The user's download folder (the XDG one, else Downloads in the home folder),
// created when missing.
std::filesystem::path download_folder();

// A path in `folder` for the name `suggested` that names nothing yet:
// "relatorio.pdf", else "relatorio (1).pdf", "relatorio (2).pdf" and so on.
// Only the last component of `suggested` counts; an empty one becomes "download".
std::filesystem::path free_destination(const std::filesystem::path& folder,
                                       const std::string& suggested);

// Saves every download of `view`'s web context as described above and reports
// it in a bar added at the top of `box` (a vertical GtkBox that holds the view).
// Call once, on the event-loop thread, before the view loads anything.
void handle_downloads(WebKitWebView* view, GtkBox* box);

}  // namespace velmora::window
