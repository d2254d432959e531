// Wall time of the phases of the last mesh set-up and the last mesh motion,
// kept so that a benchmark can say where a rebuild spends its time. Marking
// a phase reads the clock once; nothing else is recorded.
#pragma once

#include <chrono>
#include <utility>
#include <vector>

namespace tarrow::mesh {

using PhaseTimes = std::vector<std::pair<const char*, double>>;  // name, ms

// Phases of the last MeshStruct call, in set-up order.
PhaseTimes& LastSetUpPhases();
// Phases of the last MoveMesh call; its set-up is one phase here.
PhaseTimes& LastMotionPhases();

class PhaseClock {
 public:
  explicit PhaseClock(PhaseTimes& into) : into_(into), last_(std::chrono::steady_clock::now()) { into_.clear(); }
  // Closes the phase that ran since the previous mark (or the start).
  void Mark(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    into_.emplace_back(name, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }

 private:
  PhaseTimes& into_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace tarrow::mesh
