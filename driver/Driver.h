// The run of the program: start-up, run mode, set-up, time loop, shutdown.
#pragma once

#include <string>

#include "driver/SolverPort.h"

namespace tarrow::driver {

struct DriverOptions {
  // Case directory; empty: the working directory.
  std::string dir;
  // Whether the run owns the process's streams: opens "durava.out" on the
  // control rank and silences the other ranks. Off in tests, which capture
  // kGCout themselves.
  bool ownStreams = true;
};

// Runs the whole job on this rank and returns its exit code. MPI must be
// running; the caller finalises it. Every rank returns the same code.
int RunDriver(int argc, const char* const* argv, const DriverOptions& options, SolverPort& port);

// Kept for callers of the shared-memory variant; there is nothing to release.
void DeleteSharedMemory();
void DeleteSharedMemory(const std::string& name);

// Most passes of one discharge loop while its arc count keeps changing; a
// count that settles still gets its five closing passes.
constexpr int kMaxDischargePasses = 50;

}  // namespace tarrow::driver
