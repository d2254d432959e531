// One run of the whole program in process, for the case tests, on a root
// object the test owns: every rank of the world calls it in the same
// directory, and the program's RN is left as it loads.
#pragma once

#include <filesystem>
#include <ostream>
#include <utility>

#include "core/Globals.h"
#include "driver/Driver.h"
#include "driver/SolverPort.h"
#include "linalg/CSRFormat.h"
#include "root/ReadNew.h"
#include "root/RootObjectPort.h"

namespace fieldtest {

// Runs the program in `dir` with its log and console lines in `log`; the
// working directory, the streams and the pattern owner are restored after.
// Returns its exit code.
inline int RunProgramIn(const std::filesystem::path& dir, std::ostream& log, ReadNew& root) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::pair<std::ostream*, std::ostream*> saved{kGCout, kConsole};
  kGCout = &log;
  kConsole = &log;
  const PatternOwnerScope owner(&root);
  tarrow::driver::DriverOptions o;
  o.ownStreams = false;
  tarrow::driver::SolverPort port = tarrow::driver::RootObjectPort(root);
  const char* args[] = {"tarrow_durava"};
  const int rc = tarrow::driver::RunDriver(1, args, o, port);
  kGCout = saved.first;
  kConsole = saved.second;
  std::filesystem::current_path(home);
  return rc;
}

}  // namespace fieldtest
