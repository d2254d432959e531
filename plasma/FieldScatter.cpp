#include "plasma/FieldScatter.h"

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

}  // namespace tarrow
