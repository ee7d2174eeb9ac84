// The files of the work folder that requests in progress still use. The
// sweep passes them over, so that signing out or asking the program to end
// while a tool runs never takes away its uploads or its result.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "util/held_names.h"
#include "util/result.h"

namespace velmora::host {

// A hold on one file name in UPLOAD_FOLDER (util/held_names.h): the file and
// the temporaries it is written through. Take it before the file is made.
using WorkFileHold = HeldName;

// The name of a new file in `folder`: `before`, a token that `draw` gives,
// then `after`, drawn again while an entry of `folder` has that name. The
// results of finished requests stay in the work folder until the next sweep,
// so a short token (the split archive's 4 bytes) meets an earlier one after
// some thousands of requests. Two requests in progress that draw the same
// token at the same moment are not told apart.
std::string unused_work_name(const std::filesystem::path& folder, std::string_view before,
                             std::string_view after, const std::function<std::string()>& draw);

enum class Removal { kRemoved, kHeld };

// Whether a removal passes over held files (every sweep while the program
// runs) or takes them too (the exit routine's, after which nothing of the
// process runs on).
enum class HeldFiles { kPassedOver, kRemoved };

// Removes the file `path` (an entry of UPLOAD_FOLDER; a link is removed
// itself) unless a hold covers its name and `held` says to pass it over. The
// test and the removal happen under one lock, so no hold can be taken in
// between. A file that another program holds for a moment is waited for
// until `until`. The failure of remove_file otherwise.
Result<Removal> remove_unless_held(const std::filesystem::path& path,
                                   HeldFileClock::time_point until = held_file_deadline(),
                                   HeldFiles held = HeldFiles::kPassedOver);

}  // namespace velmora::host
