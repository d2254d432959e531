// Species whose parameters left a model's domain at some surface time (a
// table reaching a zero temperature, say): each is reported once per time, not
// once per element and evaluation.
#pragma once

#include <cstddef>
#include <vector>

namespace tarrow {

class SpeciesWarnings {
 public:
  // True the first time `species` is reported at time t (after another time).
  bool FirstAt(std::size_t species, double t) {
    if (lastTime_.size() <= species) {
      lastTime_.resize(species + 1);
      reported_.resize(species + 1, false);
    }
    if (reported_[species] && lastTime_[species] == t) return false;
    reported_[species] = true;
    lastTime_[species] = t;
    return true;
  }

 private:
  std::vector<double> lastTime_;
  std::vector<bool> reported_;
};

}  // namespace tarrow
