// The outcome of an operation that can fail in a way its caller handles: a
// value, or an Error with a kind, a text and the system's code. This is the
// program's one way to report such a failure. The few exceptions that stay,
// and why, are listed in CONTRIBUTING.md ("Errors").
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

enum class ErrorKind {
  kNotFound,      // a file, module or function that is not there
  kIncompatible,  // a module of another build
  kInvalid,       // content that cannot be used: a file, a response, a path
  kRefused,       // a request the program declines; the text is for its user
  kInterrupted,   // the user stopped the program from the console (Ctrl+C)
  kTimeout,       // a peer or a step that took too long
  kUnreachable,   // a peer that could not be reached
  kSystem,        // the operating system or a library refused
};

// What went wrong, as "context: detail" where there is a context. The text is
// the program's own or the system's, UTF-8, ready for a console line or a page.
// A failure of the operating system also keeps the system's code (errno, or
// GetLastError() on Windows), for callers that act on it or word it otherwise.
class Error {
 public:
  Error(ErrorKind kind, std::string text, std::error_code code = {})
      : kind_(kind), text_(std::move(text)), code_(code) {}
  // "context: detail".
  Error(ErrorKind kind, std::string_view context, std::string_view detail,
        std::error_code code = {})
      : kind_(kind), text_(std::string(context) + ": " + std::string(detail)), code_(code) {}

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The system's code; empty (false) for a failure the program found itself.
  const std::error_code& code() const { return code_; }

  // The same failure seen from a caller with more context: "context: text",
  // of the same kind and code.
  Error within(std::string_view context) const { return Error(kind_, context, text_, code_); }

 private:
  ErrorKind kind_;
  std::string text_;
  std::error_code code_;
};

// A T, or the Error that stopped it. Result<void> (Status) carries no value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(outcome_); }
  const T& value() const& { return std::get<0>(outcome_); }
  T&& value() && { return std::get<0>(std::move(outcome_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure; only when !ok().
  const Error& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, Error> outcome_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Success.
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The failure; only when !ok().
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

// An Error thrown whole, for the two places where a failure can only travel
// as an exception: out of a callback that a library calls (qpdf's output
// pipelines and stream providers) and back through the library to the code
// that called it, which catches it and returns its error(); and out of
// http::Request::form(), which a route reads inside its own failure handling.
// It is not a std::runtime_error on purpose: qpdf catches those from a stream
// provider and throws a new one with its own text, and the kind and code
// would be lost.
class ErrorException : public std::exception {
 public:
  explicit ErrorException(Error error) : error_(std::move(error)) {}
  const Error& error() const { return error_; }
  const char* what() const noexcept override { return error_.text().c_str(); }

 private:
  Error error_;
};

}  // namespace velmora
