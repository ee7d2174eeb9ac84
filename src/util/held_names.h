// File names that work in progress still uses, held against the sweep of
// their folder. The HTTP layer holds the spool files of the uploads it is
// receiving and the tool frame its work files (host/work_files.h); the sweep
// passes them over, so that signing out while another request runs never
// takes its files away.
#pragma once

#include <filesystem>
#include <functional>

namespace velmora {

// A hold on one file name. While it lives, the file of that name and every
// file whose name begins with it (the temporaries the file is written
// through, such as "<name>.part") count as held. Take it before the file is
// made. Released at destruction; movable. Safe from any thread.
class HeldName {
 public:
  explicit HeldName(const std::filesystem::path& path);
  ~HeldName();
  HeldName(HeldName&& other) noexcept;
  HeldName& operator=(HeldName&& other) noexcept;
  HeldName(const HeldName&) = delete;
  HeldName& operator=(const HeldName&) = delete;

 private:
  void release() noexcept;

  std::filesystem::path::string_type name_;  // empty once moved from
};

// Runs `act` unless a hold covers the file name of `path`, under the lock
// that holds are taken and released under, so that no hold can be taken
// between the test and the act. Returns whether `act` ran.
bool unless_held(const std::filesystem::path& path, const std::function<void()>& act);

}  // namespace velmora
