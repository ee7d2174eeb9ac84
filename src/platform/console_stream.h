// The platform side of the console: switching the streams to UTF-8 and
// writing bytes to them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Switches the standard streams (and, on Windows, the console code pages) to
// UTF-8, and on Windows turns off the console's QuickEdit mode, in which one
// click starts a selection that stops every write to the console until it
// ends. Failures are silent.
//
// The Windows program is a GUI program, which Windows starts without a
// console: its lines go to its standard output when that is a pipe or a
// file, else to the console of the terminal it was started from, which it
// attaches to, else (started from the Start menu or Explorer) to its log
// file, kLogFileName in the user's local app-data folder QuilletCreator, the
// last kLoggedRuns runs kept. Elsewhere they go to the standard streams.
void switch_console_to_utf8();

inline constexpr char kLogFileName[] = "velmora.log";
inline constexpr int kLoggedRuns = 5;

// The log file that the lines go to, or no value when they go to a console or
// to the standard streams. Fixed by switch_console_to_utf8.
std::optional<std::filesystem::path> console_log_file();

// Gives the console back the code pages and input mode it had before
// switch_console_to_utf8 (Windows; nothing to do elsewhere).
void restore_console();

// The encoding of standard output now ("UTF-8" after the switch), or empty.
std::string console_encoding();

// Writes `bytes` to `stream` in one write and flushes. False when it failed.
bool console_write(std::FILE* stream, std::string_view bytes);

}  // namespace velmora
