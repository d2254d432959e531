// The one channel of the run's errors. A case or input error, or a solve that
// cannot go on, is a RunStatus naming the file and line, or the node, body and
// material, and what to change; it travels up to the driver, which agrees on
// it with every rank (Agree) and stops them all with code 1. A broken
// invariant throws; the driver's run function catches it, and when only some
// ranks threw, the platform's stop releases the others from their waits
// (WMPI_Stop_job), so that every rank ends with code 1 and the message.
#pragma once

#include <string>
#include <utility>

#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow {

class RunStatus {
 public:
  RunStatus() = default;
  static RunStatus Failed(std::string message) {
    RunStatus s;
    s.Fail(std::move(message));
    return s;
  }

  bool ok() const { return message_.empty(); }
  const std::string& message() const { return message_; }
  // The first problem is kept: what follows from it says less.
  void Fail(std::string message) {
    if (ok()) message_ = std::move(message);
  }
  void Take(const RunStatus& other) { Fail(other.message_); }
  void Clear() { message_.clear(); }

 private:
  std::string message_;
};

// Collective over `comm`: the problem of its lowest rank that has one, on
// every rank (ok when none has). Ranks outside `comm` get `mine` back.
RunStatus Agree(WMPI_Handle comm, const RunStatus& mine);

// A broken invariant of `call`: throws std::logic_error "<call> failed: <what>".
[[noreturn]] void BrokenInvariant(const char* call, const std::string& what);

// Thrown out of a waiting call once another rank stopped the run with
// `message`. Not a std::exception, so that the handlers of library and input
// errors let it pass up to the driver.
struct RunStopped {
  std::string message;
};

// From now on a waiting call throws RunStopped when the run is stopped; with
// false it only returns WMPI_ERR_STOPPED (for the stop's own clean-up).
void ThrowWhenStopped(bool on);

// Test seam: a named point of the solvers where a test injects a fault on
// some rank: a throw, or a case error in `status` where the point has one.
// Never set by the program.
using FaultHook = void (*)(const char* point, RunStatus* status);
inline FaultHook gFaultHook = nullptr;
inline void FaultPoint(const char* point, RunStatus* status = nullptr) {
  if (gFaultHook) gFaultHook(point, status);
}

}  // namespace tarrow
