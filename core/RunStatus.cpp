#include "core/RunStatus.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tarrow {

namespace {

void ThrowStopped(const char* message) { throw RunStopped{message ? message : ""}; }

}  // namespace

RunStatus Agree(WMPI_Handle comm, const RunStatus& mine) {
  if (comm == WMPI_COMM_NULL) return mine;
  int me = 0;
  WMPI_Comm_rank(comm, &me);
  constexpr int kNone = std::numeric_limits<int>::max();
  int first = mine.ok() ? kNone : me;
  WMPI_Allreduce(&first, &first, 1, WMPI_INT, WMPI_MIN, comm);
  if (first == kNone) return {};
  std::string text = mine.message();
  int length = static_cast<int>(std::min<std::size_t>(text.size(), 1 << 16));
  WMPI_Bcast(&length, 1, WMPI_INT, first, comm);
  text.resize(static_cast<std::size_t>(length));
  WMPI_Bcast(text.data(), length, WMPI_CHAR, first, comm);
  // A rank whose own problem was empty-worded still fails.
  return RunStatus::Failed(text.empty() ? std::string("a process stopped without a message") : text);
}

void BrokenInvariant(const char* call, const std::string& what) {
  throw std::logic_error(std::string(call) + " failed: " + what);
}

void ThrowWhenStopped(bool on) { WMPI_Set_stop_handler(on ? &ThrowStopped : nullptr); }

}  // namespace tarrow
