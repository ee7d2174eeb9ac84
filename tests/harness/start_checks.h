// Checks of the program's start that the Linux and the Windows suites share.
#pragma once

#include <chrono>

namespace velmora::testing {

// Starts the program with a file where its work folder belongs (below the
// TMPDIR the check gives it) and expects it to end within `limit` with a
// failure status, before its banner, naming the work folder on stderr.
void expect_file_in_place_of_the_work_folder_stops_the_start(std::chrono::seconds limit);

}  // namespace velmora::testing
