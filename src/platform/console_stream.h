// The platform side of the console: switching the streams to UTF-8 and
// writing bytes to them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velmora {

// Switches the standard streams (and, on Windows, the console code pages) to
// UTF-8, and on Windows turns off the console's QuickEdit mode, in which one
// click starts a selection that stops every write to the console until it
// ends. Failures are silent.
void switch_console_to_utf8();

// Gives the console back the code pages and input mode it had before
// switch_console_to_utf8 (Windows; nothing to do elsewhere).
void restore_console();

// The encoding of standard output now ("UTF-8" after the switch), or empty.
std::string console_encoding();

// Writes `bytes` to `stream` in one write and flushes. False when it failed.
bool console_write(std::FILE* stream, std::string_view bytes);

}  // namespace velmora
