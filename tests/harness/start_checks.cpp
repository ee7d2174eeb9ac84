/*
 * Checks that the program exits with an error naming the path when a plain file sits where its
 * work folder belongs.
 */
#include "start_checks.h"

#include <gtest/gtest.h>

#include "program.h"

namespace velmora::testing {

void expect_file_in_place_of_the_work_folder_stops_the_start(std::chrono::seconds limit) {
  TempFolder world;
  write_file(world.path() / "quillet_temp", "não sou uma pasta");
  ProgramOptions options;
  options.env["TMPDIR"] = world.path().string();
  // The start is meant to fail; waiting for readiness would make the constructor throw before the
  // exit status could be examined.
  options.wait_ready = false;
  Program program(options);
  auto status = program.wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_EQ(program.console().find("QUILLET CREATOR"), std::string::npos) << program.console();
  EXPECT_NE(program.errors().find("quillet_temp"), std::string::npos) << program.errors();
}

}  // namespace velmora::testing
