#include "plasma/FieldPush.h"

#include "core/Globals.h"
#include "plasma/FieldScatter.h"
#include "plasma/PicConstants.h"

namespace tarrow {

bool ScatterImplicit(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                     double dt, const Vec3& backgroundB, const NodalMagnetic& field, const NodeDeposit& out,
                     std::span<double> couplings, std::size_t stride) {
  CouplingRun<2> run;
  return ImplicitDeposit(s, j, subs, pos, nodeCount, dt, backgroundB, field, out, couplings, stride, run);
}

bool ScatterLeapfrog(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, double dt,
                     const LeapfrogDeposit& out) {
  return LeapfrogScatter(s, j, subs, dt, out);
}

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
