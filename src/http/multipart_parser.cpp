#include "http/multipart_parser.h"

#include <algorithm>

namespace velmora::http {
namespace {

// A part header line longer than this ends the read: no browser sends one,
// and it bounds what is held in memory while a line is incomplete.
constexpr std::size_t kMaxHeaderLine = 8192;

constexpr std::string_view kCrlf = "\r\n";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Removes `literal` (lower case) from the front of `text` when it is there,
// compared without regard to case.
bool eat(std::string_view& text, std::string_view literal) {
  if (text.size() < literal.size()) return false;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (lower(text[i]) != literal[i]) return false;
  }
  text.remove_prefix(literal.size());
  return true;
}

void skip_space(std::string_view& text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

bool all_space(std::string_view text) { return std::all_of(text.begin(), text.end(), is_space); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The end of a disposition line: `; filename*=VALUE` (ignored) or nothing,
// then blanks only.
bool encoded_name_tail(std::string_view text) {
  if (all_space(text)) return true;
  if (!eat(text, ";")) return false;
  skip_space(text);
  if (!eat(text, "filename*=")) return false;
  std::size_t value = 0;
  while (value < text.size() && !is_space(text[value])) ++value;
  return value > 0 && all_space(text.substr(value));
}

// Each closing quote a quoted value could end at, nearest first: the value
// runs to the quote and `rest` is what follows it. A value never spans a
// line break. Stops at the first `accept` that returns true.
template <typename Accept>
bool each_closing_quote(std::string_view text, std::string* value, Accept accept) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return false;
    if (text[i] == '"' && accept(text.substr(i + 1))) {
      *value = std::string(text.substr(0, i));
      return true;
    }
  }
  return false;
}

// `; filename="VALUE"` and the end of the line.
bool filename_tail(std::string_view text, std::string* filename) {
  if (!eat(text, ";")) return false;
  skip_space(text);
  if (!eat(text, "filename=\"")) return false;
  return each_closing_quote(text, filename, encoded_name_tail);
}

// A trailing delimiter prefix could complete a delimiter with the next bytes;
// this is how many of the last bytes of `text` must wait for them.
std::size_t partial_match_at_end(std::string_view text, std::string_view delimiter) {
  std::size_t longest = std::min(text.size(), delimiter.size() - 1);
  for (std::size_t n = longest; n > 0; --n) {
    if (text.substr(text.size() - n) == delimiter.substr(0, n)) return n;
  }
  return 0;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    std::size_t next = rest.find(';');
    std::string_view parameter = trimmed(rest.substr(0, next));
    if (eat(parameter, "boundary=")) {
      parameter = trimmed(parameter);
      if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"') {
        parameter = parameter.substr(1, parameter.size() - 2);
      }
      if (parameter.empty()) return std::nullopt;
      return std::string(parameter);
    }
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return std::nullopt;
}

bool read_disposition(std::string_view line, PartHead& head) {
  if (!eat(line, "content-disposition:")) return false;
  skip_space(line);
  if (!eat(line, "form-data;")) return false;
  skip_space(line);
  if (!eat(line, "name=\"")) return false;
  // Quotes are not escaped: the name ends at the first quote after which
  // the rest of the line reads as a filename and the end of the line.
  std::string name, filename;
  bool has_filename = false;
  bool matched = each_closing_quote(line, &name, [&](std::string_view rest) {
    filename.clear();
    if (filename_tail(rest, &filename)) {
      has_filename = true;
      return true;
    }
    if (!encoded_name_tail(rest)) return false;
    has_filename = !all_space(rest);
    return true;
  });
  if (!matched) return false;
  head.name = std::move(name);
  head.filename = std::move(filename);
  head.has_filename = has_filename;
  return true;
}

MultipartParser::MultipartParser(const std::string& boundary, PartCallback on_part,
                                 ContentCallback on_content, EndCallback on_end)
    : first_delimiter_("--" + boundary + "\r\n"),
      close_alone_("--" + boundary + "--"),
      delimiter_("\r\n--" + boundary),
      on_part_(std::move(on_part)),
      on_content_(std::move(on_content)),
      on_end_(std::move(on_end)) {}

bool MultipartParser::feed(std::string_view bytes) {
  if (state_ == State::kFailed) return false;
  try {
    if (pending_.empty()) {
      std::size_t used = advance(bytes);
      pending_.assign(bytes.substr(used));
    } else {
      pending_.append(bytes);
      std::size_t used = advance(pending_);
      pending_.erase(0, used);
    }
  } catch (...) {
    state_ = State::kFailed;
    throw;
  }
  return state_ != State::kFailed;
}

bool MultipartParser::complete() const {
  return state_ == State::kEpilogue || (state_ == State::kCloseEnd && pending_.empty());
}

std::size_t MultipartParser::advance(std::string_view bytes) {
  std::size_t used = 0;
  while (state_ != State::kFailed) {
    std::string_view rest = bytes.substr(used);
    std::size_t step = 0;
    switch (state_) {
      case State::kPreamble:
        step = read_preamble(rest);
        break;
      case State::kHeaders:
        step = read_headers(rest);
        break;
      case State::kContent:
        step = read_content(rest);
        break;
      case State::kDelimiterEnd:
      case State::kCloseEnd:
        step = read_after_delimiter(rest);
        break;
      case State::kEpilogue:
        step = rest.size();
        break;
      case State::kFailed:
        break;
    }
    used += step;
    // A state that used nothing waits for more bytes.
    if (step == 0) break;
  }
  return used;
}

std::size_t MultipartParser::read_preamble(std::string_view bytes) {
  // Browsers send a form without fields as the close delimiter alone.
  if (!in_preamble_) {
    const std::string_view close = close_alone_;
    if (bytes.size() < close.size() && close.substr(0, bytes.size()) == bytes) return 0;
    if (bytes.substr(0, close.size()) == close) {
      state_ = State::kCloseEnd;
      return close.size();
    }
  }
  std::size_t at = bytes.find(first_delimiter_);
  if (at == std::string_view::npos) {
    std::size_t used = bytes.size() - std::min(bytes.size(), first_delimiter_.size() - 1);
    if (used > 0) in_preamble_ = true;
    return used;
  }
  state_ = State::kHeaders;
  head_ = PartHead{};
  return at + first_delimiter_.size();
}

std::size_t MultipartParser::read_headers(std::string_view bytes) {
  std::size_t end = bytes.find(kCrlf);
  if (end == std::string_view::npos) {
    // The line and the first byte of its line break may wait for the rest.
    if (bytes.size() > kMaxHeaderLine + 1) state_ = State::kFailed;
    return 0;
  }
  if (end > kMaxHeaderLine) {
    state_ = State::kFailed;
    return 0;
  }
  std::string_view line = bytes.substr(0, end);
  if (line.empty()) {
    state_ = State::kContent;
    on_part_(head_);
  } else {
    std::string_view value = line;
    if (eat(value, "content-type:")) {
      head_.content_type = std::string(trimmed(value));
    } else {
      // Other headers, and dispositions of another shape, say nothing the
      // program uses.
      read_disposition(line, head_);
    }
  }
  return end + kCrlf.size();
}

std::size_t MultipartParser::read_content(std::string_view bytes) {
  std::size_t at = bytes.find(delimiter_);
  std::size_t content = at;
  std::size_t used = at + delimiter_.size();
  if (at == std::string_view::npos) {
    content = bytes.size() - partial_match_at_end(bytes, delimiter_);
    used = content;
  } else {
    state_ = State::kDelimiterEnd;
  }
  if (content > 0) on_content_(bytes.substr(0, content));
  if (state_ == State::kDelimiterEnd && on_end_) on_end_();
  return used;
}

// After a delimiter: CRLF and the next part's headers, or "--" (the close
// delimiter) and then CRLF or the end of the body.
std::size_t MultipartParser::read_after_delimiter(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  std::string_view two = bytes.substr(0, 2);
  if (two == kCrlf) {
    state_ = state_ == State::kCloseEnd ? State::kEpilogue : State::kHeaders;
    head_ = PartHead{};
  } else if (two == "--" && state_ == State::kDelimiterEnd) {
    state_ = State::kCloseEnd;
  } else {
    state_ = State::kFailed;
    return 0;
  }
  return 2;
}

}  // namespace velmora::http
