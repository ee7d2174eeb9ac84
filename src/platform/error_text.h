// The texts of failures as the program shows them: UTF-8, in the system's own
// words (on Windows, the user's language through FormatMessageW; the C++
// library's own texts there come in the ANSI code page and would be garbled in
// a page or on the console).
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "util/result.h"

namespace velmora {

// The system's description of `ec`, as UTF-8 without a trailing line break.
std::string error_text(const std::error_code& ec);

// The description of a failure for a console line or a page: for a failure of
// the file system the system's description and the path or paths concerned
// ("<description>: '<path>'"), for another system failure its context and
// description, for an ErrorException its Error's text, for anything else its
// what().
std::string describe_failure(const std::exception& failure);

// The error of the last failed system call of this thread: errno here,
// GetLastError() on Windows. Read it straight after the call.
std::error_code last_system_error();

// A failure of the operating system as the program reports it:
// "context: the system's description of ec", of kind kSystem, keeping ec.
Error system_failure(std::string_view context, const std::error_code& ec);

// A failure of the file system at `path` as the program reports it:
// "<the system's description of ec>: '<path>'", of kind kSystem, keeping ec.
Error file_failure(const std::error_code& ec, const std::filesystem::path& path);

// The same for an operation on two paths (a copy, a rename):
// "<the system's description of ec>: '<from>', '<to>'".
Error file_failure(const std::error_code& ec, const std::filesystem::path& from,
                   const std::filesystem::path& to);

}  // namespace velmora
