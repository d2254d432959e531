#include "fem/PlasmaConductivity.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/Globals.h"

namespace tarrow {

namespace {

const std::vector<double>& Own(const parvector<double>& v, std::size_t me, std::size_t n, const char* what) {
  if (v.slots.size() <= me || v.slots[me].size() < n)
    throw std::logic_error(std::string("plasma conductivity: ") + what + " does not cover the owned entries");
  return v.slots[me];
}

const parvector<double>& Entry(const std::vector<parvector<double>>& list, std::size_t k, const char* what) {
  if (k >= list.size())
    throw std::logic_error(std::string("plasma conductivity: no ") + what + " entry " + std::to_string(k));
  return list[k];
}

}  // namespace

double PlasmaMobility(double q, double nu, double m) { return nu > 0.0 ? std::min(1000.0, q / (nu * m)) : 0.0; }

void AddPlasmaConductivity(const FieldDomain& fm, const PlasmaInputs& in, PlasmaOutputs& out) {
  const FieldTables& mesh = fm.mesh;
  const RowTermIndex& ix = mesh.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  const std::size_t n = ix.Rows();
  const init_parvector& nodes = fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout));
  const init_parvector& elements = fm.part.layouts.at(static_cast<std::size_t>(fm.part.auxLayout));
  const std::size_t ownedElements = elements.ownedGlobal.size();
  const std::vector<double>& count = Own(in.nodeElementCount, me, n, "the node element count");
  std::vector<double>& sigmaE = out.elementSigma.slots.at(me);
  Own(out.elementSigma, me, ownedElements, "the element conductivity");
  Own(out.sigma, me, n, "the nodal conductivity");
  std::vector<double> plasma(n, 0.0);  // per owned node

  if (in.particleRates) {
    out.particleMobility.assign(in.particles.size(), parvector<double>{});
    // Each element's particle conductivity, shared out to its nodes below.
    parvector<double> raise(elements);
    for (std::size_t s = 0; s < in.particles.size(); ++s) {
      parvector<double>& mob = out.particleMobility[s];
      mob.resize(elements, 0.0);
      const ParticleSpecies& p = in.particles[s];
      if (p.scatters) {
        const double q = p.chargeMultiplier * keDurava;
        const double mass = p.massMultiplier * (p.code == 1 ? keMass : kpMass);
        const std::vector<double>& density = Own(Entry(in.particleDensities, s + 1, "particle density"), me,
                                                 ownedElements, "a particle density");
        const std::vector<double>& nu = Own(Entry(in.particleCollisions, s, "collision frequency"), me,
                                            ownedElements, "a collision frequency");
        for (std::size_t j = 0; j < ownedElements; ++j) {
          const double mu = PlasmaMobility(q, nu[j], mass);
          mob.slots[me][j] = mu;
          const double c = mu * q * density[j];
          sigmaE[j] += c;
          raise.slots[me][j] += c;
        }
      }
      fm.part.SendRecvAdd(mob);
    }
    fm.part.SendRecv(raise);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const std::size_t pair = ix.Pair(i, j);
        plasma[i] += raise.slots[mesh.rowElementOwners[pair]][mesh.rowElementSlots[pair]] / count[i];
      }
  }

  if (in.fluidRates) {
    out.fluidMobility.assign(in.fluids.size(), parvector<double>{});
    for (std::size_t s = 0; s < in.fluids.size(); ++s) {
      parvector<double>& mob = out.fluidMobility[s];
      mob.resize(nodes, 0.0);
      const FluidSpecies& f = in.fluids[s];
      if (f.scatters) {
        const double q = f.charge * keDurava;
        const std::vector<double>& density =
            Own(Entry(in.fluidDensities, s, "fluid density"), me, n, "a fluid density");
        const std::vector<double>& nu =
            Own(Entry(in.fluidCollisions, s, "fluid collision frequency"), me, n, "a fluid collision frequency");
        for (std::size_t i = 0; i < n; ++i) {
          if (ix.Elements(i) == 0) continue;
          const double mu = PlasmaMobility(q, nu[i], f.mass);
          mob.slots[me][i] = mu;
          const double c = mu * q * density[i];
          plasma[i] += c;
          // Each element takes the mean of its nodes' values, so a uniform
          // fluid gives every element its conductivity (a share by the node's
          // element count would make it depend on the mesh). Elements of
          // other owners are raised in their ghost entries here.
          for (std::size_t j = 0; j < ix.Elements(i); ++j) {
            const std::size_t pair = ix.Pair(i, j);
            const auto e = static_cast<std::size_t>(mesh.nodeElements[i][j]);
            const double corners = static_cast<double>(mesh.volumeElements[e].size() - 1);
            out.elementSigma.slots[mesh.rowElementOwners[pair]][mesh.rowElementSlots[pair]] += c / corners;
          }
        }
      }
      fm.part.SendRecvAdd(mob);
    }
  }
  // Ghost entries hold only the raises written here: summing them into the
  // owners completes every element, and refreshes the ghosts.
  fm.part.SendRecvAdd(out.elementSigma);

  std::vector<double>& sigma = out.sigma.slots[me];
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const double v = plasma[i] + in.materialSigma.at(static_cast<std::size_t>(mesh.nodeElements[i][j]));
      if (v > sigma[i]) sigma[i] = v;
    }
}

}  // namespace tarrow
