#include "host/console.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/console_stream.h"

namespace velmora {
namespace {

// `text` with every byte sequence that is not valid UTF-8 (lone surrogates
// among them) replaced by "?".
std::string utf8_round_trip(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += '?';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// `text` encoded in `encoding` with "?" for every character it cannot
// represent. Falls back to ASCII with "?" when the encoding is unknown.
std::string fallback_round_trip(std::string_view text, const std::string& encoding) {
  std::string clean = utf8_round_trip(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(clean);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.c_str(), &status);
  if (U_FAILURE(status)) {
    std::string ascii;
    for (int32_t i = 0; i < u.length();) {
      UChar32 c = u.char32At(i);
      ascii += c < 0x80 ? static_cast<char>(c) : '?';
      i += U16_LENGTH(c);
    }
    return ascii;
  }
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(converter, "?", 1, &status);
  status = U_ZERO_ERROR;
  // A character outside the code page becomes one "?" per UTF-16 unit would
  // be wrong for emoji; the callback below writes one "?" per code point.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);
  std::string out(static_cast<std::size_t>(u.length()) * 4 + 16, '\0');
  status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                              u.getBuffer(), u.length(), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::string();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string& fallback() {
  static std::string encoding = "cp1252";
  return encoding;
}

// Never destroyed, like the writer: threads may print until the process ends.
std::mutex& observer_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Guarded by observer_mutex(); never destroyed either.
std::function<void(std::string_view, bool)>& observer() {
  static auto* function = new std::function<void(std::string_view, bool)>;
  return *function;
}

// One line in one write, retried with the text made safe for UTF-8 and then
// for the fallback encoding.
void write_line(std::FILE* stream, const std::string& line) {
  {
    std::lock_guard lock(observer_mutex());
    if (observer()) observer()(line, stream == stderr);
  }
  if (console_write(stream, line)) return;
  if (console_write(stream, utf8_round_trip(line))) return;
  console_write(stream, fallback_round_trip(line, fallback()));
}

// The one thread that writes to the console once the printer is installed.
// Lines wait in a queue in the order printed, so that a console that blocks
// its writers (a selection in a Windows console, a terminal paused, a pipe
// nobody reads) never holds up the thread that printed: a request goes on
// while its lines wait.
class ConsoleWriter {
 public:
  void start() {
    std::thread([this] { run(); }).detach();
  }

  void push(std::FILE* stream, std::string text) {
    {
      std::lock_guard lock(mutex_);
      if (queued_bytes_ + text.size() > kMaxQueuedBytes) {
        ++dropped_;
        return;
      }
      queued_bytes_ += text.size();
      lines_.push_back({stream, std::move(text)});
    }
    queued_.notify_one();
  }

  bool drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, limit, [this] { return lines_.empty() && !writing_; });
  }

 private:
  struct Line {
    std::FILE* stream;
    std::string text;
  };

  // Beyond this much text waiting, lines are dropped and counted instead of
  // using up memory for a console that does not move.
  static constexpr std::size_t kMaxQueuedBytes = 8u << 20;

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      queued_.wait(lock, [this] { return !lines_.empty(); });
      Line line = std::move(lines_.front());
      lines_.pop_front();
      queued_bytes_ -= line.text.size();
      std::size_t dropped = lines_.empty() ? std::exchange(dropped_, 0) : 0;
      writing_ = true;
      lock.unlock();
      write_line(line.stream, line.text);
      if (dropped > 0) {
        write_line(stdout, "⚠️  " + std::to_string(dropped) +
                               " linhas descartadas enquanto o console estava bloqueado\n");
      }
      lock.lock();
      writing_ = false;
      written_.notify_all();
    }
  }

  std::mutex mutex_;  // guards lines_, queued_bytes_, dropped_ and writing_
  std::condition_variable queued_;
  std::condition_variable written_;
  std::deque<Line> lines_;
  std::size_t queued_bytes_ = 0;
  std::size_t dropped_ = 0;
  bool writing_ = false;
};

// Set once by _install_safe_print, before any other thread starts; never
// destroyed, since threads may print until the process ends.
ConsoleWriter* writer = nullptr;

}  // namespace

void set_console_observer(std::function<void(std::string_view line, bool error)> function) {
  std::lock_guard lock(observer_mutex());
  observer() = std::move(function);
}

void _force_utf8_console() { switch_console_to_utf8(); }

void _install_safe_print() {
  std::string encoding = console_encoding();
  fallback() = encoding.empty() ? "cp1252" : encoding;
  if (writer == nullptr) {
    writer = new ConsoleWriter;
    writer->start();
  }
}

void safe_print_texts(const std::vector<std::string>& values, const PrintOptions& options) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += options.sep;
    line += values[i];
  }
  line += options.end;
  std::FILE* stream = options.file ? options.file : stdout;
  if (writer != nullptr) {
    writer->push(stream, std::move(line));
  } else {
    write_line(stream, line);
  }
}

void finish_console(std::chrono::milliseconds limit) {
  if (writer != nullptr) writer->drain(limit);
  restore_console();
}

}  // namespace velmora
