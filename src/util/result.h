// The outcome of an operation that can fail in a way its caller handles: a
// value, or an Error with a kind and a text. This is the program's one way to
// report such a failure. Exceptions stay where a library throws (qpdf,
// nlohmann json, the C++ library) and at the catch-alls that turn any failure
// of a request or of the start into its message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

enum class ErrorKind {
  kNotFound,      // a file, module or function that is not there
  kIncompatible,  // a module of another build
  kInvalid,       // content that cannot be used: a file, a response, a path
  kTimeout,       // a peer or a step that took too long
  kUnreachable,   // a peer that could not be reached
  kSystem,        // the operating system or a library refused
};

// What went wrong, as "context: detail" where there is a context. The text is
// the program's own or the system's, UTF-8, ready for a console line or a page.
class Error {
 public:
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  // "context: detail".
  Error(ErrorKind kind, std::string_view context, std::string_view detail)
      : kind_(kind), text_(std::string(context) + ": " + std::string(detail)) {}

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  // The same failure seen from a caller with more context: "context: text".
  Error within(std::string_view context) const { return Error(kind_, context, text_); }

 private:
  ErrorKind kind_;
  std::string text_;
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

}  // namespace velmora
