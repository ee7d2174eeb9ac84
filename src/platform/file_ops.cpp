#include "platform/file_ops.h"

#include <thread>

#include "platform/error_text.h"
#include "platform/long_path.h"

namespace velmora {
namespace {

template <typename Attempt>
Status retry_while_held(Attempt attempt, HeldFileClock::time_point until) {
  while (true) {
    Status done = attempt();
    if (done || !held_by_another_program(done.error().code()) || HeldFileClock::now() >= until) {
      return done;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

Status create_folders(const std::filesystem::path& path) {
  std::filesystem::path target = long_path_safe(path);
  if (target.native() != path.native()) {
    // Told at the path as the caller wrote it, without the prefix.
    Status made = create_extended_length_folders(target);
    if (!made) return file_failure(made.error().code(), path);
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!ec && !std::filesystem::is_directory(path, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) return file_failure(ec, path);
  return {};
}

Status remove_file(const std::filesystem::path& path, HeldFileClock::time_point until) {
  return retry_while_held([&] { return remove_file_once(path); }, until);
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                    HeldFileClock::time_point until) {
  return retry_while_held([&] { return replace_file_once(from, to); }, until);
}

}  // namespace velmora
