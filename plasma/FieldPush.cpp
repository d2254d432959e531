#include "plasma/FieldPush.h"

#include "core/Globals.h"
#include "plasma/PicConstants.h"

namespace tarrow {

void FaradayUpdate(std::size_t n, double dt, const std::array<std::span<const double>, 3>& curl,
                   const std::array<std::span<double>, 3>& B) {
  for (std::size_t m = 0; m < n; ++m)
    for (std::size_t c = 0; c < 3; ++c) B[c][m] -= dt * curl[c][m];
}

void AmpereUpdate(std::size_t n, double dt, const AmpereInputs& in, const std::array<std::span<double>, 3>& E,
                  std::span<double> divE) {
  for (std::size_t i = 0; i < n; ++i) {
    const double w = -dt * 4.0 / (in.meanVolume[i] * in.count[i]);
    for (std::size_t c = 0; c < 3; ++c) E[c][i] += in.current[c][i] * w / kVacPerm + in.curlB[c][i] * clightSq * dt;
    divE[i] += w * in.flux[i] / kVacPerm;
  }
}

}  // namespace tarrow
