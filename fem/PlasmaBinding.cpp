// The plasma terms of the field solver bound to the root object: the
// environment species and wake densities of the case, the particle mover's
// deposits, the node tables of the mesh set-up.
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/FieldBinding.h"
#include "fem/FemAll.h"
#include "fem/PlasmaTerms.h"
#include "plasma/FluidNew.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

namespace tarrow {

namespace {

std::vector<EnvironmentSpecies> Species(const ReadNew& rn) {
  std::vector<EnvironmentSpecies> out;
  for (const SMAX& s : rn.surfControl.wholeSurface.environments)
    out.push_back({s.density, s.temperature, static_cast<std::uint32_t>(s.species), s.zetaGauss, s.zetaPower});
  return out;
}

// The terms on the node layout, kept when they already are.
void Shape(const ReadNew& rn, std::array<parvector<double>, 4>& terms) {
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const auto me = static_cast<std::size_t>(kMyRank);
  for (auto& t : terms)
    if (t.slots.size() != nodes.slotMaps.size() || t.slots.at(me).size() != nodes.ownedPos.size()) t.resize(nodes);
}

}  // namespace

void FemAll::BuildPICNonLinear() {
  ReadNew& rn = Root();
  const std::vector<EnvironmentSpecies> species = Species(rn);
  Shape(rn, nonlinearTerms);
  BuildNonlinearTerms(FieldDomainOf(rn), {potential, eField, species, rn.wakeDensities}, nonlinearTerms);
}

void FemAll::BuildBarometric() {
  ReadNew& rn = Root();
  const std::vector<EnvironmentSpecies> species = Species(rn);
  Shape(rn, barometricTerms);
  const bool hybrid = rn.picHybrid && rn.particleDensities.size() > 1;
  BuildBarometricTerms(FieldDomainOf(rn), {potential, eField, species, rn.wakeDensities},
                       hybrid ? &rn.particleNodeDensities : nullptr, hybrid ? rn.particleDensities.size() : 0,
                       barometricTerms);
}

std::pair<double, double> FemAll::SourceImplicit(MatrixConfig& config) {
  ReadNew& rn = Root();
  // The implicit forms take the whole fluid charge of the step.
  const bool fluid = rn.fluidEnabled && rn.fluidNew.hasDuravadSpecies &&
                     rn.fluidNew.fluidDuravaDensity.slots.size() > static_cast<std::size_t>(kMyRank);
  return tarrow::SourceImplicit(config, FieldDomainOf(rn), implicitSourceCalls,
                                {rn.ecsimModel, rn.nodeDuravaDensity, rn.nodeDuravaDensityOld, rn.reductionFactors,
                                 rn.nodeVolumes, rn.nodeFactors, fluid ? &rn.fluidNew.fluidDuravaDensity : nullptr});
}

}  // namespace tarrow
