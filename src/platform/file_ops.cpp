/*
 * Runs the platform's single attempts at removing and replacing files in a retry loop, and creates
 * folders by the route that fits the length of their path.
 */
#include "platform/file_ops.h"

#include <thread>

#include "platform/long_path.h"

namespace velmora {
namespace {

template <typename Attempt>
std::error_code retry_while_held(Attempt attempt, HeldFileClock::time_point until) {
  while (true) {
    std::error_code ec = attempt();
    // The deadline is checked after the attempt, so there is at least one even when until has
    // already passed.
    if (!ec || !held_by_another_program(ec) || HeldFileClock::now() >= until) return ec;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

std::error_code create_folders(const std::filesystem::path& path) {
  std::filesystem::path target = long_path_safe(path);
  // A changed path means long_path_safe gave it the extended-length form, which std::filesystem
  // cannot create.
  if (target.native() != path.native()) return create_extended_length_folders(target);
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // is_directory writes ec too; the second !ec keeps its own error from being overwritten with
  // not_a_directory.
  if (!ec && !std::filesystem::is_directory(path, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  return ec;
}

std::error_code remove_file(const std::filesystem::path& path, HeldFileClock::time_point until) {
  return retry_while_held([&] { return remove_file_once(path); }, until);
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             HeldFileClock::time_point until) {
  return retry_while_held([&] { return replace_file_once(from, to); }, until);
}

}  // namespace velmora
