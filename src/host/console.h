// The console printer: every console line of the program goes through here.
//
// Each line is built whole and written to its stream in one write followed by
// a flush, so lines from different threads never mix. A write that fails is
// retried with the text made safe first for UTF-8 and then for the fallback
// encoding. Printing never fails and never throws. Safe from any thread once
// _install_safe_print has run; from then on one thread of the printer's own
// writes the lines, in the order printed, and a caller never waits for the
// console (a console that blocks its writers holds up no request).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora {

// Switches standard output and standard error to UTF-8 (and, on Windows, the
// console code pages to 65001). Call first, before anything is printed.
void _force_utf8_console();

// Fixes the fallback encoding and starts the printer's writing thread. Call
// once, right after _force_utf8_console, before any other thread starts.
void _install_safe_print();

// For the end of the process: waits until every line printed so far has been
// written, but no longer than `limit` (a console that blocks its writers must
// not keep the process from ending), then gives the console back the code
// pages and modes it had before _force_utf8_console. Lines printed afterwards
// may be lost.
void finish_console(std::chrono::milliseconds limit = std::chrono::seconds(2));

// For tests that run the program's code inside their own process: from now
// on `observer` also gets every line as it is written to its stream (whole,
// with its line end), and whether that stream is standard error; empty stops
// it. The observer runs on the thread that writes, under a lock of its own.
// Safe from any thread.
void set_console_observer(std::function<void(std::string_view line, bool error)> observer);

struct PrintOptions {
  std::string sep = " ";
  std::string end = "\n";
  std::FILE* file = nullptr;  // nullptr: standard output
};

// The text form of one value.
inline std::string _coerce(std::string_view v) { return std::string(v); }
inline std::string _coerce(const char* v) { return v ? std::string(v) : std::string("None"); }
inline std::string _coerce(const std::string& v) { return v; }
inline std::string _coerce(bool v) { return v ? "True" : "False"; }
template <typename T>
requires std::is_arithmetic_v<T> std::string _coerce(T v) { return std::to_string(v); }

// Writes `values` joined by options.sep, then options.end, as one write.
void safe_print_texts(const std::vector<std::string>& values, const PrintOptions& options);

// _safe_print("✅ Processado:", nome) prints "✅ Processado: <nome>\n" on
// standard output.
template <typename... T>
void _safe_print(const T&... values) {
  safe_print_texts({_coerce(values)...}, PrintOptions{});
}

// With options: _safe_print_with({.end = ""}, "Pressione Enter...").
template <typename... T>
void _safe_print_with(const PrintOptions& options, const T&... values) {
  safe_print_texts({_coerce(values)...}, options);
}

// The same on standard error.
template <typename... T>
void _safe_print_err(const T&... values) {
  PrintOptions options;
  options.file = stderr;
  safe_print_texts({_coerce(values)...}, options);
}

// The console's input, in console_posix.cpp and console_win32.cpp: waiting
// for the Enter key, and noticing a console interrupt.
namespace host {

enum class EnterWait { kPressed, kClosed, kInterrupted };

// Waits until a line is read from standard input, standard input is closed
// or unusable, or INTERRUPTED is raised.
EnterWait esperar_enter();

// Whether the console is the program's alone and closes when it ends, as when
// it was started from Explorer or a shortcut rather than from a command
// prompt (Windows; never elsewhere).
bool console_closes_with_program();

// Tells of a failed start in a message box, with `texto` and where the log
// file is, when the program's lines go to its log file (the Windows program
// started from the Start menu or Explorer: nobody would read a prompt), and
// returns once the user closed it; false at once when the lines go to a
// console or to the standard streams, where the caller prompts as before.
bool mostrar_falha_sem_console(const std::string& texto);

// Makes a console interrupt (Ctrl+C) raise INTERRUPTED instead of ending the
// process; a second one while INTERRUPTED is still raised runs the exit
// routine, for a run sequence that is held somewhere. Elsewhere than Windows,
// SIGTERM and SIGHUP run the exit routine after a line that names them (on a
// thread of their own). On Windows, closing the console window, signing out
// and shutting down run the exit routine before the process ends. Start-up
// only, before any other thread starts.
void instalar_tratador_de_interrupcao();

}  // namespace host

}  // namespace velmora
