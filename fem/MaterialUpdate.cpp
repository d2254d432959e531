#include "fem/MaterialUpdate.h"

#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/NodalGather.h"
#include "fem/PlasmaConductivity.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

using Record = MaterialRecord;

// Per body its material record (null where the body names none), so that
// the element loops index instead of searching.
std::vector<const Record*> BodyMaterials(const MaterialSource& src) {
  std::vector<const Record*> out(src.bodySources.size(), nullptr);
  for (std::size_t b = 0; b < src.bodySources.size(); ++b) {
    const std::vector<int>& row = src.bodySources[b];
    if (row.size() < 2) continue;
    const int m = row[1] - 1;
    if (m >= 0 && static_cast<std::size_t>(m) < src.materials.size()) out[b] = &src.materials[static_cast<std::size_t>(m)];
  }
  return out;
}

const Record& MaterialOf(const MeshRecord& mesh, const std::vector<const Record*>& bodies, int e) {
  const std::vector<int>& row = mesh.volumeElements.at(static_cast<std::size_t>(e));
  const int b = row.empty() ? -1 : row.back();
  if (b < 0 || static_cast<std::size_t>(b) >= bodies.size() || !bodies[static_cast<std::size_t>(b)])
    throw std::runtime_error("volume element " + std::to_string(e) + ": body " + std::to_string(b + 1) +
                             " has no material record");
  return *bodies[static_cast<std::size_t>(b)];
}

const init_parvector& Layout(const FieldMesh& fm, int index) {
  return fm.part.layouts.at(static_cast<std::size_t>(index));
}

const std::vector<int>& OwnedElements(const FieldMesh& fm) {
  static const std::vector<int> kNone;
  const auto me = static_cast<std::size_t>(fm.rank);
  return me < fm.part.rankElements.size() ? fm.part.rankElements[me] : kNone;
}

// Owned entries of an element vector: the material entry, or the element's
// override. The overrides are few, so they are applied after the sweep.
void FillOwnedElements(const FieldMesh& fm, const std::vector<const Record*>& bodies, MaterialField field,
                       const std::unordered_map<int, double>* overrides, parvector<double>& v) {
  const std::vector<int>& owned = OwnedElements(fm);
  std::vector<double>& own = v.slots.at(static_cast<std::size_t>(fm.rank));
  if (own.size() != owned.size())
    throw std::logic_error("material update: " + std::to_string(owned.size()) + " owned elements, " +
                           std::to_string(own.size()) + " owned entries");
  for (std::size_t j = 0; j < owned.size(); ++j) own[j] = Fields(MaterialOf(fm.mesh, bodies, owned[j]))[field];
  if (!overrides || overrides->empty()) return;
  const IndexMap& pos = Layout(fm, fm.part.auxLayout).ownedPos;
  for (const auto& [e, value] : *overrides) {
    const auto it = pos.find(static_cast<std::uint64_t>(e));
    if (it != pos.end()) own[it->second] = value;
  }
}

enum : unsigned char { kOnPath = 1, kEverOnPath = 2 };

}  // namespace

void FillPermittivity(const FieldMesh& fm, const MaterialSource& src, parvector<double>& eps) {
  eps.resize(Layout(fm, fm.part.auxLayout));
  FillOwnedElements(fm, BodyMaterials(src), MaterialField::kPermittivity, src.permittivityOverride, eps);
  fm.part.SendRecv(eps);
}

void StartConductivity(const FieldMesh& fm, const MaterialSource& src, ConductivityFields& out) {
  const init_parvector& nodes = Layout(fm, fm.part.nodeLayout);
  out.sigma.resize(nodes, 0.0);
  out.elementSigma.resize(Layout(fm, fm.part.auxLayout), 0.0);
  out.sigmaAux.resize(nodes, 0.0);
  out.arcNode.resize(nodes, 0.0);
  FillOwnedElements(fm, BodyMaterials(src), MaterialField::kConductivity, src.sigmaOverride, out.elementSigma);
}

void EndConductivity(const FieldMesh& fm, ConductivityFields& out) {
  fm.part.SendRecv(out.elementSigma);
  fm.part.SendRecv(out.sigma);
  fm.part.SendRecv(out.sigmaAux);
  fm.part.SendRecv(out.arcNode);
}

std::vector<double> MaterialValues(const MeshRecord& mesh, const MaterialSource& src, MaterialField field) {
  const std::vector<const Record*> bodies = BodyMaterials(src);
  std::vector<double> out(mesh.volumeElements.size(), 0.0);
  for (std::size_t e = 0; e < out.size(); ++e) out[e] = Fields(MaterialOf(mesh, bodies, static_cast<int>(e)))[field];
  return out;
}

void FillConductivity(const FieldMesh& fm, const MaterialSource& src, const DischargeState& ds,
                      ConductivityFields& out, parvector<double>& raise) {
  StartConductivity(fm, src, out);
  raise.resize(Layout(fm, fm.part.auxLayout), 0.0);
  const std::vector<const Record*> bodies = BodyMaterials(src);

  const MeshRecord& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  std::vector<unsigned char> flag(ix.Rows(), 0);
  for (int t : ds.discharge)
    if (t >= 0 && static_cast<std::size_t>(t) < flag.size()) flag[static_cast<std::size_t>(t)] |= kOnPath;
  for (int t : ds.postArc)
    if (t >= 0 && static_cast<std::size_t>(t) < flag.size()) flag[static_cast<std::size_t>(t)] |= kEverOnPath;

  std::vector<double>& sig = out.sigma.slots[me];
  std::vector<double>& aux = out.sigmaAux.slots[me];
  std::vector<double>& arc = out.arcNode.slots[me];
  // A node's elements come in element order, so the element that first offers
  // a node its largest value, and so every raise, is the same on any partition.
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    const bool onPath = (flag[i] & kOnPath) != 0;
    const bool everOnPath = (flag[i] & kEverOnPath) != 0;
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const auto mat = Fields(MaterialOf(m, bodies, m.nodeElements[i][j]));
      double v = mat.conductivity();
      bool marked = false;
      if (!ds.soften && onPath) {
        v = mat.channelConductivity();
        marked = true;
      } else if (everOnPath) {
        v = mat.postArcConductivity();
        marked = true;
      }
      if (marked) aux[i] = 1.0;
      if (v > sig[i]) {
        sig[i] = v;
        if (marked)
          raise.slots[m.rowElementOwners[pair]][m.rowElementSlots[pair]] += v / static_cast<double>(ix.Nodes(pair));
      }
      arc[i] = marked ? 1.0 : 0.0;
      aux[i] = 0.0;
      if (ds.arcReset && !onPath && everOnPath) arc[i] = 0.0;
    }
  }

  fm.part.SendRecvAdd(raise);
  std::vector<double>& own = out.elementSigma.slots[me];
  const std::vector<double>& add = raise.slots[me];
  for (std::size_t j = 0; j < own.size(); ++j) own[j] += add[j];
  EndConductivity(fm, out);
}

}  // namespace tarrow

// ---- the members of the field solver ----

namespace tarrow {

namespace {

// The adaptive surface layers override the materials of their elements.
MaterialSource SourceOf(const ReadNew& rn) {
  return {rn.materialDefinitions, rn.bodySources, &rn.layerConductivity, &rn.layerPermittivity};
}

}  // namespace

void FemAll::UpdatePerm() {
  FillPermittivity({Root(), Root(), kMyRank}, SourceOf(Root()), elementPermittivity);
}

void FemAll::UpdateConductivity() { FillConductivityFields(false); }

void FemAll::SoftenConductivity() { FillConductivityFields(true); }

void FemAll::UpdateConductivity2() {
  ReadNew& rn = Root();
  refreshMaterial = true;
  const FieldMesh fm{rn, rn, kMyRank};
  const MaterialSource src = SourceOf(rn);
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
  const std::vector<double> materialSigma = MaterialValues(rn, src, MaterialField::kConductivity);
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
  FillConductivity({rn, rn, kMyRank}, SourceOf(rn), {dischargeNodes, materialNodes, soften, rn.arcReset}, out,
                   materialRaise_);
  if (rn.hdf5Parallel) return;
  const std::size_t N = rn.meshNodeCoords.size();
  GatherToControl(rn, sigma, N, gatherBuffer_);
  GatherToControl(rn, arcNode, N, gatherBuffer_);
}

}  // namespace tarrow
