// The field solver's material members: the kernels of fem/MaterialUpdate.h
// over this rank's field domain and the case's materials, with the particle
// and fluid models' conductivity inputs.
#include <algorithm>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldBinding.h"
#include "fem/MaterialUpdate.h"
#include "fem/NodalGather.h"
#include "fem/PlasmaConductivity.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"
#include "root/ReadNew.h"

namespace tarrow {

void FemAll::UpdatePerm() {
  FillPermittivity(FieldDomainOf(Root()), MaterialSourceOf(Root()), elementPermittivity);
}

void FemAll::UpdateConductivity() { FillConductivityFields(false); }

void FemAll::SoftenConductivity() { FillConductivityFields(true); }

void FemAll::UpdateConductivity2() {
  ReadNew& rn = Root();
  refreshMaterial = true;
  const FieldDomain fm = FieldDomainOf(rn);
  const MaterialSource src = MaterialSourceOf(rn);
  ConductivityFields out{sigma, elementSigma, sigmaAux, arcNode};
  StartConductivity(fm, src, out);

  const Rates& rates = rn.rates;
  std::vector<ParticleSpecies> particles;
  for (std::size_t s = 0; s < rn.pic.picSpecies.size(); ++s) {
    const SMAX& p = rn.pic.picSpecies[s];
    particles.push_back({p.duravaMult, p.massMult, static_cast<std::uint32_t>(p.species),
                         s < rates.picNeutralElastic.size() && rates.picNeutralElastic[s]});
  }
  // The fluid solution holds mass densities; the conductivity mu q n needs
  // the number density, the mass density over the particle mass.
  std::vector<FluidSpecies> fluids;
  std::vector<parvector<double>> numberDensity;
  const bool fluidRates = rates.fluidScattering || rates.analyticFluidReactant;
  const auto F = static_cast<std::size_t>(std::max(rn.fluidComponentCount, 0));
  for (std::size_t s = 0; fluidRates && s < F; ++s) {
    const double mass = s < rn.fluidParticleMass.size() ? rn.fluidParticleMass[s] : 5.1e-26;
    fluids.push_back({s < rn.fluidParticleDurava.size() ? rn.fluidParticleDurava[s] : 0.0, mass,
                      s < rates.fluidNeutralElastic.size() && rates.fluidNeutralElastic[s]});
    parvector<double> n;
    const auto& solutions = rn.fluidNew.solutions;
    if (solutions.size() > 1 && s < solutions[1].size()) {
      n = solutions[1][s];
      for (auto& slot : n.slots)
        for (double& x : slot) x /= mass;
    }
    numberDensity.push_back(std::move(n));
  }
  // Without the fluid model the mesh's element count per node divides.
  const parvector<double>& count =
      rn.fluidEnabled && !rn.fluidNew.fluidElementCount.slots.empty() ? rn.fluidNew.fluidElementCount : rn.nodeFactors;
  const std::vector<double> materialSigma = MaterialValues(fm.mesh, src, MaterialField::kConductivity);
  const PlasmaInputs in{materialSigma, rates.scatteringOn, particles, rn.particleDensities,
                        rates.picCollisionFrequency, fluidRates, fluids, numberDensity,
                        rates.fluidCollisionFrequency, count};
  PlasmaOutputs o{elementSigma, sigma, materialWork1, materialWork2};
  AddPlasmaConductivity(fm, in, o);
  EndConductivity(fm, out);
  if (rn.hdf5Parallel) return;
  const std::size_t N = rn.meshNodeCoords.size();
  GatherToControl(rn, sigma, N, gatherBuffer_);
  GatherToControl(rn, arcNode, N, gatherBuffer_);
}

void FemAll::FillConductivityFields(bool soften) {
  ReadNew& rn = Root();
  refreshMaterial = true;
  ConductivityFields out{sigma, elementSigma, sigmaAux, arcNode};
  FillConductivity(FieldDomainOf(rn), MaterialSourceOf(rn), {dischargeNodes, materialNodes, soften, rn.arcReset}, out,
                   materialRaise_);
  if (rn.hdf5Parallel) return;
  const std::size_t N = rn.meshNodeCoords.size();
  GatherToControl(rn, sigma, N, gatherBuffer_);
  GatherToControl(rn, arcNode, N, gatherBuffer_);
}

}  // namespace tarrow
