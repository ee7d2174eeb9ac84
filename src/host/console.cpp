#include "host/console.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "host/console_stream.h"
#include "host/console_text.h"

namespace velmora {
namespace {

std::string& fallback() {
  static std::string encoding = "cp1252";
  return encoding;
}

// One line in one write, retried with the text made safe for UTF-8 and then
// for the fallback encoding.
void write_line(std::FILE* stream, const std::string& line) {
  if (host::console_write(stream, line)) return;
  if (host::console_write(stream, host::utf8_round_trip(line))) return;
  host::console_write(stream, host::fallback_round_trip(line, fallback()));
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

void _force_utf8_console() { host::switch_console_to_utf8(); }

void _install_safe_print() {
  std::string encoding = host::console_encoding();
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
  host::restore_console();
}

}  // namespace velmora
