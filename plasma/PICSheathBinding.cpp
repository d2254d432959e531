/*
 * Couples a set of one-dimensional sheath models, one per seeded boundary face, to the particle
 * store, the mesh fields and, where there are fluid ions, the fluid solver. The maker fills the
 * model list in seed order; the hook then diverts particles that hit a sheath face into a
 * hand-over list during the push. The sheath step consumes that list: it feeds each model the
 * plasma state beside its face, advances it, decides the fate of the handed-over particles, merges
 * the face results onto nodes, and returns what left the models to the store or the fluid.
 * Look-ups are built once, on the first step, so the models must exist by then.
 */
#include "plasma/PICSheathBinding.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "linalg/ParVectorShape.h"
#include "plasma/Creation.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/PicConstants.h"
#include "plasma/Relativistic.h"
#include "plasma/Rates.h"
#include "plasma/SheathCoupling.h"
#include "plasma/SheathFluidIons.h"
#include "plasma/WallTallies.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

// The place named in the sheath messages: the case line with its number and text, or just the case
// file when the keyword was not given.
std::string SheathLine(const ReadNew& rn) {
  const auto line = rn.keywordLines.find("PIC Sheath Model");
  if (line == rn.keywordLines.end()) return "durava.call";
  return "durava.call line " + std::to_string(line->second.number) + " (\"" + line->second.text + "\")";
}

// Appends the models to the root's list as the seeds are worked through. It holds the root by
// reference, so it must not outlive it.
class Maker final : public SheathModelMaker {
 public:
  explicit Maker(ReadNew& rn) : rn_(rn) {}
  void Make(int k, const SheathSeed& seed, bool ownSpecies) override {
    PIC& pic = rn_.pic;
    // One draw source serves all models, which keep a raw pointer to it. It is made on the first
    // call and must stay in place as long as the models are used.
    if (!pic.sheathDraws) pic.sheathDraws = std::make_unique<EngineDraws>(rn_.randomEngine);
    // The index k is shared by the models, the seeds and the per-face look-ups, so a model made
    // out of turn would be paired with another face's data.
    if (static_cast<std::size_t>(k) != pic.sheathModels.size())
      BrokenInvariant("PicSheathMaker", "model " + std::to_string(k) + " made out of order");
    ONEDPIC o;
    o.Draws = pic.sheathDraws.get();
    o.CaseLine = SheathLine(rn_);
    o.Print = kGCout;
    o.BulkDistance = seed.domainLength;
    o.OwnerRank = kMyRank;
    o.SurfaceArea = seed.area;
    o.SurfaceNormal = seed.normal;
    // The line's input is the particle count, read as an unsigned number.
    o.ParticleCount = static_cast<std::uint32_t>(seed.mode);
    // The interior nodes exclude the two ends, so there is one cell more than interior points: 99
    // points over 1 mm give 100 cells of 10 µm.
    const int cells = seed.interiorPoints + 1;
    o.InteriorNodeCount = static_cast<std::uint32_t>(seed.interiorPoints);
    o.FieldSpacing = o.BulkDistance / cells;
    o.Kinetic = seed.kinetic;
    // A model on its own species reads its own list; otherwise it starts from a copy of the
    // particle model's species, and later code relies on the same species order.
    if (ownSpecies) {
      o.OwnEnvironments = true;
      pic.status.Take(o.ReadEnvs(*kGCout));
    } else {
      o.Species = pic.picSpecies;
    }
    // The first set-up is skipped once the run's status has failed. The model is appended all the
    // same, so the index check of the next call still holds.
    if (pic.status.ok()) pic.status.Take(o.FirstPIC());
    pic.sheathModels.push_back(std::move(o));
  }
  // Model k must already have been made; at() throws for an index past the list.
  void SetDomainLength(int k, double length) override {
    rn_.pic.sheathModels.at(static_cast<std::size_t>(k)).BulkDistance = length;
  }

 private:
  ReadNew& rn_;
};

// Per mesh node: it lies on the mesh boundary.
std::vector<char> OnBoundary(const ReadNew& rn) {
  std::vector<char> on(rn.meshNodeCoords.size(), 0);
  // The last entry of a boundary row is its boundary number, not a node, so the inner loop stops
  // one short: a row of four entries marks three nodes.
  for (const auto& b : rn.boundaryElements)
    for (std::size_t i = 0; i + 1 < b.size(); ++i) on[static_cast<std::size_t>(b[i])] = 1;
  return on;
}

// Where the values of element p's nodes live: (rank, slot) in the node
// layout's parvector, owned or ghost; the nodes marked in `skip` left out.
std::vector<std::pair<int, int>> NodeSlotsOf(const ReadNew& rn, int p, const std::vector<char>& skip) {
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  std::vector<std::pair<int, int>> out;
  const auto& row = rn.volumeElements[static_cast<std::size_t>(p)];
  for (std::size_t i = 0; i + 1 < row.size(); ++i) {
    const int g = row[i];
    // The mask is indexed by mesh node number and must cover the whole mesh; an all-zero mask
    // keeps every node of the element.
    if (skip[static_cast<std::size_t>(g)]) continue;
    const int r = rn.ownerRank[static_cast<std::size_t>(g)];
    const auto& map = L.slotMaps.at(static_cast<std::size_t>(r));
    const auto it = map.find(static_cast<std::uint64_t>(g));
    // A node that is neither owned nor a ghost here has no slot. Stopping now avoids reading
    // another node's value in each later step.
    if (it == map.end())
      BrokenInvariant("PicSheathStep", "node " + std::to_string(g) + " of sheath element " + std::to_string(p) +
                                           " has no value on this rank");
    out.emplace_back(r, static_cast<int>(it->second));
  }
  return out;
}

double MeanPotential(const parvector<double>& phi, const std::vector<std::pair<int, int>>& slots) {
  // An element whose nodes all lie on the mesh boundary has no interior slots; it gives 0 V
  // instead of a division by zero.
  if (slots.empty()) return 0.0;
  double sum = 0.0;
  for (const auto& [r, k] : slots) sum += phi.slots[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
  return sum / static_cast<double>(slots.size());
}

// Face b's nodes as indices into the sorted sheath node list.
std::vector<int> FaceSheathNodes(const ReadNew& rn, int b) {
  const std::vector<int>& all = rn.pic.sheath.sheathNodes;
  std::vector<int> out;
  const auto& row = rn.boundaryElements[static_cast<std::size_t>(b)];
  for (std::size_t i = 0; i + 1 < row.size(); ++i) {
    // The binary search depends on the node list being sorted. The index found is also the node's
    // row in the merge of the face results, which is sized by the same list.
    const auto it = std::lower_bound(all.begin(), all.end(), row[i]);
    if (it == all.end() || *it != row[i]) BrokenInvariant("PicSheathStep", "a sheath face node not among the sheath nodes");
    out.push_back(static_cast<int>(it - all.begin()));
  }
  return out;
}

// The boundary number is zero-based here, while the emission and density tables are keyed from
// one; hence the s + 1 in their look-ups.
int BoundaryOf(const ReadNew& rn, int b) { return rn.boundaryElements[static_cast<std::size_t>(b)].back(); }

// The fluid's node control volumes, the ones its solver integrates the
// density over, on the node layout with the ghosts' values.
void FluidVolumes(const ReadNew& rn, parvector<double>& v) {
  const FluidDomain* d = rn.fluidNew.Domain();
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  v.resize(L);
  std::vector<double>& own = v.slots[static_cast<std::size_t>(kMyRank)];
  if (!d || d->nodeVolume.size() != own.size())
    BrokenInvariant("PicSheathStep", "the fluid's node control volumes are not those of the node layout");
  // The sizes were compared above, so this assignment keeps the shape of the layout's own slot.
  // The exchange after it then fills the ghosts from the owners.
  own = d->nodeVolume;
  rn.SendRecv(v);
}

// 1 at the nodes whose density of fluid species f is held fixed, on the node
// layout with the ghosts' values: the next fluid step resets such a node.
void FluidFixedDensity(const ReadNew& rn, int f, parvector<double>& v) {
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  v.resize(L);
  std::vector<double>& own = v.slots[static_cast<std::size_t>(kMyRank)];
  std::fill(own.begin(), own.end(), 0.0);
  const auto& positions = rn.fluidDirichletPositions;
  const auto s = static_cast<std::size_t>(f);
  // Index 1 selects the density unknown, as it does in the fluid's solutions. The positions are
  // this rank's owned ones, and at() stops on one outside them.
  if (positions.size() > 1 && s < positions[1].size())
    for (const int l : positions[1][s]) own.at(static_cast<std::size_t>(l)) = 1.0;
  rn.SendRecv(v);
}

// The per-face look-ups, once per initial population.
void Links(ReadNew& rn) {
  PIC& pic = rn.pic;
  SheathLinks& l = pic.sheathLinks;
  // The slots are kept for the rest of the run, so a change of mesh layout, models or seeds needs
  // the flag cleared before the next step.
  if (l.built) return;
  const std::vector<char> onBoundary = OnBoundary(rn), none(onBoundary.size(), 0);
  const int f = PicSheathFluidIons(rn);
  const bool fluid = f >= 0;
  if (fluid) {
    // The fluid's node values are read at the node layout's slots.
    const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
    const auto& sol = rn.fluidNew.solutions;
    bool shaped = sol.size() >= 2;
    // Both unknowns that the ion mean reads, 0 and 1, must have the layout's shape, because the
    // slots found below index them directly.
    for (std::size_t c = 0; shaped && c < 2; ++c)
      shaped = static_cast<std::size_t>(f) < sol[c].size() && HasShapeOf(sol[c][static_cast<std::size_t>(f)], L);
    if (!shaped) BrokenInvariant("PicSheathStep", "the fluid ion species has no node values on the node layout");
  }
  const std::size_t K = pic.sheathModels.size();
  l.interior.resize(K);
  l.faceNodes.resize(K);
  // Left empty without fluid ions; the step takes the emptiness as the sign to pass no node list.
  l.nodes.resize(fluid ? K : 0);
  for (std::size_t k = 0; k < K; ++k) {
    const SheathSeed& seed = pic.sheath.seeds[k];
    // Boundary nodes are left out so that the mean potential is the plasma's and is not pulled
    // towards the wall value. The fluid mean below keeps all nodes.
    l.interior[k] = NodeSlotsOf(rn, seed.element, onBoundary);
    l.faceNodes[k] = FaceSheathNodes(rn, seed.face);
    if (fluid) l.nodes[k] = NodeSlotsOf(rn, seed.element, none);
  }
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const std::vector<int>& all = pic.sheath.sheathNodes;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Keeps only the sheath nodes this rank owns, as pairs of list index and owned position, so
    // the merge can put each result in the right row of the tables.
    const auto it = L.ownedPos.find(static_cast<std::uint64_t>(all[i]));
    if (it != L.ownedPos.end()) l.ownedSheath.emplace_back(static_cast<int>(i), static_cast<int>(it->second));
  }
  // Needed only when ions leaving the models are given back to the fluid as mass.
  if (fluid && pic.sheath.ownSpecies) {
    FluidVolumes(rn, l.fluidVolume);
    FluidFixedDensity(rn, f, l.fluidFixed);
  }
  if (rn.bulkSheathModel) {
    const PicDomain& d = *pic.domain;
    for (std::size_t b = 0; b < rn.boundaryElements.size(); ++b) {
      const int p = rn.boundaryParents[b];
      // A face counts on the rank that owns its parent element and nowhere else, so the sums over
      // the ranks take it once. The moments are also held by owned position, so another rank's
      // element could not be read.
      if (p < 0 || d.elementRank[static_cast<std::size_t>(p)] != d.rank) continue;
      l.bulkFaces.push_back(static_cast<int>(b));
      l.bulkInterior.push_back(NodeSlotsOf(rn, p, onBoundary));
      if (fluid) l.bulkNodes.push_back(NodeSlotsOf(rn, p, none));
    }
  }
  l.built = true;
}

// The plasma beside a face: electron and ion kT (J) and density at element
// p's owned position, and the potential of its interior nodes; fluid ions
// as the mean over the element's nodes.
std::array<double, 5> PlasmaBeside(const ReadNew& rn, int p, const std::vector<std::pair<int, int>>& interior,
                                   const std::vector<std::pair<int, int>>* nodes) {
  const PIC& pic = rn.pic;
  // The element must be owned by this rank, since the position indexes the owned moments.
  const auto q = static_cast<std::size_t>(pic.domain->ownedPosition[static_cast<std::size_t>(p)]);
  // Entry 0 of the moments is all species together, so species e is read at e + 1.
  const auto e = static_cast<std::size_t>(rn.electronEnvironment + 1);
  const ElementMoments& m = pic.moments;
  const double phi = MeanPotential(rn.femAll.potential, interior);
  const int f = pic.sheath.fluidIons;
  if (f < 0) {
    const auto i = static_cast<std::size_t>(rn.ionEnvironment + 1);
    return {m.temperature[e][q], m.density[e][q], m.density[i][q], m.temperature[i][q], phi};
  }
  const auto fs = static_cast<std::size_t>(f);
  const auto ion = FluidIonsAt(rn.fluidNew.solutions[0][fs].slots, rn.fluidNew.solutions[1][fs].slots,
                               rn.fluidParticleMass[fs], *nodes);
  // The fluid mean comes as temperature, then density. They are exchanged here so that both
  // branches return electron kT, electron density, ion density, ion kT, potential.
  return {m.temperature[e][q], m.density[e][q], ion[1], ion[0], phi};
}

void EmissionSettings(ReadNew& rn, ONEDPIC& o, int s, double dt) {
  const double t = rn.femAll.time;
  // The field at the wall node from the model's last solve drives the emission. Before there is a
  // field array it counts as zero.
  const double wallField = o.ElectricField.empty() ? 0.0 : o.ElectricField[0];
  const auto th = rn.sheathThermionicSurfaces.find(s + 1);
  const auto fe = rn.sheathFieldEmissionSurfaces.find(s + 1);
  const auto dens = rn.sheathDensityIndex.find(s + 1);
  for (std::size_t k = 0; k < o.Species.size(); ++k) {
    if (dens != rn.sheathDensityIndex.end() && dens->second.count(static_cast<int>(k) + 1)) {
      double a = 0.0, b = 0.0, c = 0.0;
      o.BoundaryDensity[k] = rn.SheathDensBound(t, s + 1, static_cast<int>(k), a, b, c);
      // The velocity is taken only when all three components lie above -1e10; otherwise the model
      // keeps the boundary velocity it had, while the density is set either way.
      if (a > -1e10 && b > -1e10 && c > -1e10) {
        o.BoundaryVelocityX[k] = a;
        o.BoundaryVelocityY[k] = b;
        o.BoundaryVelocityZ[k] = c;
      }
      o.DensityBoundarySet[k] = true;
    }
    // Thermionic and field emission apply to electrons alone, species code 1.
    if (o.Species[k].species != 1) continue;
    if (th != rn.sheathThermionicSurfaces.end())
      StoreEmission(ThermionicEmissionCount(th->second[0], th->second[1], wallField, o.SurfaceArea, dt), o.ThermionicOn,
                    k, o.ThermionicCount);
    if (fe != rn.sheathFieldEmissionSurfaces.end()) {
      const double N = FieldEmissionCount(fe->second[0], wallField, o.SurfaceArea, dt);
      // A negative count stores nothing, so the earlier field-emission setting stays.
      if (N >= 0.0) StoreEmission(N, o.FieldEmissionOn, k, o.FieldEmissionCount);
    }
  }
}

// The loss probability of species e at boundary s, 1 without an entry.
double LossAt(const ReadNew& rn, int e, int s) {
  if (!rn.lossSurfacesOn || e < 0 || static_cast<std::size_t>(e) >= rn.lossSurfaces.size()) return 1.0;
  const auto it = rn.lossSurfaces[static_cast<std::size_t>(e)].find(s);
  return it == rn.lossSurfaces[static_cast<std::size_t>(e)].end() ? 1.0 : it->second;
}

std::array<parvector<double>*, SheathNodeTables::kTables> RootTables(ReadNew& rn) {
  // This order is a contract with the value array filled for the merge in SheathProcess and with
  // the gathering of the tables: five scalars, then the six momentum fluxes from index 5 on. A
  // change here must be made there too.
  std::array<parvector<double>*, SheathNodeTables::kTables> t{&rn.sheathPotential, &rn.sheathDebye, &rn.sheathBulk,
                                                               &rn.sheathRadius, &rn.sheathVelocity};
  for (std::size_t c = 0; c < 6; ++c) t[5 + c] = &rn.sheathMomentumFlux[c];
  return t;
}

// The surface element that takes the charge reaching boundary element b's
// wall, -1 when no charging surface lies behind it.
int SurfaceSlotOf(const ReadNew& rn, int b) {
  const PIC& pic = rn.pic;
  return WallSurfaceSlot(*pic.domain, b, pic.wallModel, pic.tallies.surfaceHitCharge.size());
}

// A kinetic model's wall hits of this sub-step as hits of the surface behind
// its face: the wall floats on the charge its sheath delivers.
void ChargeSurface(ReadNew& rn, int face, const ONEDPIC& o) {
  const int slot = SurfaceSlotOf(rn, face);
  if (slot < 0) return;
  auto& charge = rn.pic.tallies.surfaceHitCharge[static_cast<std::size_t>(slot)];
  auto& energy = rn.pic.tallies.surfaceHitEnergy[static_cast<std::size_t>(slot)];
  // The model records charge per unit of wall area, so the face's area turns it into coulombs:
  // 2e-9 C/m² on 1e-6 m² is 2e-15 C. Charge and energy are pushed in pairs because the two lists
  // are read as parallel.
  for (std::size_t h = 0; h < o.WallHitDurava.size(); ++h) {
    charge.push_back(o.WallHitDurava[h] * o.SurfaceArea);
    energy.push_back(o.WallHitEnergy[h]);
  }
}

void SheathProcess(ReadNew& rn, double dt, DrawSource& draws, std::vector<double>& pushCount) {
  PIC& pic = rn.pic;
  ParticleStore& st = pic.store;
  std::vector<ONEDPIC>& models = pic.sheathModels;
  Links(rn);
  const SheathLinks& l = pic.sheathLinks;
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  SheathNodeTables& tab = pic.sheathTables;
  // Sized by the nodes this rank owns; the merge writes into these rows.
  tab.Shape(L.ownedGlobal.size());

  // The bulk sheath's per-boundary means: one packed reduction.
  BulkSums bulk;
  if (rn.bulkSheathModel) {
    // The number of rows follows from the boundary list, not from the faces owned here, so a
    // boundary with no owned face on this rank still has its row in the merge.
    int last = -1;
    for (const auto& b : rn.boundaryElements)
      if (!b.empty()) last = std::max(last, b.back());
    bulk.rows.assign(static_cast<std::size_t>(last + 1), {});
    for (std::size_t i = 0; i < l.bulkFaces.size(); ++i) {
      const int b = l.bulkFaces[i];
      const auto v = PlasmaBeside(rn, rn.boundaryParents[static_cast<std::size_t>(b)], l.bulkInterior[i],
                                  l.bulkNodes.empty() ? nullptr : &l.bulkNodes[i]);
      auto& row = bulk.rows[static_cast<std::size_t>(BoundaryOf(rn, b))];
      // Entry 0 counts faces and entries 1 to 5 add up the plasma values. Each face weighs the
      // same whatever its area: densities of 2e16 and 4e16 average to 3e16.
      row[0] += 1.0;
      row[1] += v[0], row[2] += v[1], row[3] += v[2], row[4] += v[3], row[5] += v[4];
    }
    bulk.Merge(rn.comm);
  }

  const SheathHandOvers& h = pic.sheathHandOvers;
  // Leads from a hand-over to its model through the element that was hit. The index is valid
  // because the hook takes only elements with a sheath entry.
  const auto modelOf = [&](std::size_t i) {
    return static_cast<std::size_t>(pic.sheath.sheathElement[static_cast<std::size_t>(h.elements[i])]);
  };
  // Arrivals must be in the kinetic models before these are advanced below, or they would miss
  // this step.
  for (std::size_t i = 0; i < h.slots.size(); ++i)
    if (models[modelOf(i)].Kinetic) AppendArrival(models[modelOf(i)], st, h.slots[i]);

  const int fluidIons = pic.sheath.fluidIons;
  const double ionMass = fluidIons >= 0 ? rn.fluidParticleMass[static_cast<std::size_t>(fluidIons)]
                                        : ParticleOf(pic.picSpecies[static_cast<std::size_t>(rn.ionEnvironment)]).mass;
  for (std::size_t k = 0; k < models.size(); ++k) {
    ONEDPIC& o = models[k];
    const SheathSeed& seed = pic.sheath.seeds[k];
    const int s = BoundaryOf(rn, seed.face);
    // Set before the model advances, so the emission of this step uses the wall field of the
    // previous solve.
    if (o.Kinetic && !o.Species.empty()) EmissionSettings(rn, o, s, dt);
    o.SurfacePotential = rn.SurfaceBoundary(seed.face, rn.femAll.time);
    std::array<double, 5> v{};
    if (rn.bulkSheathModel) {
      const auto& row = bulk.rows[static_cast<std::size_t>(s)];
      // A boundary without any counted face gives zeros instead of dividing by zero.
      for (std::size_t c = 0; c < 5; ++c) v[c] = row[0] > 0.0 ? row[c + 1] / row[0] : 0.0;
    } else {
      v = PlasmaBeside(rn, seed.element, l.interior[k], l.nodes.empty() ? nullptr : &l.nodes[k]);
    }
    o.ElectronTemperature = v[0], o.ElectronDensity = v[1], o.IonDensity = v[2], o.IonTemperature = v[3];
    o.PlasmaPotential = v[4];
    o.IonMass = ionMass;
    o.StepInterval = dt;
    // Advances the model with the inputs just set. The wall hits, sheath drop and wall momentum
    // read below are its results, so nothing that uses them may move above this call.
    o.PICControl();
    if (o.Kinetic) ChargeSurface(rn, seed.face, o);
  }

  // Non-kinetic faces decide particle by particle, using the sheath drop their model has just
  // found.
  for (std::size_t i = 0; i < h.slots.size(); ++i) {
    ONEDPIC& o = models[modelOf(i)];
    if (o.Kinetic) continue;
    const std::size_t j = h.slots[i];
    const int e = st.environment[j];
    const double P = LossAt(rn, e, BoundaryOf(rn, pic.sheath.seeds[modelOf(i)].face));
    // The pass's keyed stream of the particle, after its wall event's.
    draws.Begin(SplitKey(st.key[j] ^ ((pic.passNumber - 1) * 0x9E3779B97F4A7C15ull), 1));
    // The stream depends on the particle's key and the pass, not on its place in the list, so
    // reordering the hand-overs does not change the number drawn. In pass 1 the factor is zero and
    // the key enters unchanged.
    const double U = draws.Uniform();
    if (SteadyFaceEvent(st, j, e == rn.electronEnvironment, P, U, o.SheathDrop, o.SurfaceNormal, o.WallMomentum)) {
      // The face sent the particle back: it becomes alive again and is counted under its species
      // for a further push.
      st.alive[j] = 1;
      pushCount[static_cast<std::size_t>(e)] += 1.0;
    } else {
      const int slot = SurfaceSlotOf(rn, pic.sheath.seeds[modelOf(i)].face);
      if (slot >= 0) {
        // The energy is (γ − 1)mc² of one physical particle, without the statistical weight; at
        // low speed it tends to mv²/2, so an electron at 1e6 m/s gives about 4.6e-19 J.
        const double v2 = st.vx[j] * st.vx[j] + st.vy[j] * st.vy[j] + st.vz[j] * st.vz[j];
        pic.tallies.surfaceHitCharge[static_cast<std::size_t>(slot)].push_back(st.durava[j]);
        pic.tallies.surfaceHitEnergy[static_cast<std::size_t>(slot)].push_back(GammaMinusOne(v2 / clightSq) * clightSq *
                                                                               st.mass[j]);
      }
      // An element of -1 takes the slot out of the mesh; the charge and energy had to be read
      // before.
      st.element[j] = -1;
    }
  }
  // Kinetic faces keep what they took.
  for (std::size_t i = 0; i < h.slots.size(); ++i)
    if (models[modelOf(i)].Kinetic) st.element[h.slots[i]] = -1;

  // The results at the face nodes, whichever rank owns them.
  SheathNodeMerge& merge = pic.sheathMerge;
  // Rows cover the whole sheath node list, not just the owned nodes, because a face on this rank
  // can touch nodes that another rank owns.
  merge.Reset(pic.sheath.sheathNodes.size());
  for (std::size_t k = 0; k < models.size(); ++k) {
    const ONEDPIC& o = models[k];
    // Same order as RootTables, which names the table each value ends up in.
    std::array<double, SheathNodeTables::kTables> v{o.PlasmaPotentialResult, o.DebyeLength, o.FarBoundaryValue,
                                                    o.BulkDistance, o.SheathVelocity};
    // A kinetic model's wall momentum is a flux already.
    const double per = o.Kinetic ? 1.0 : 1.0 / (dt * rn.boundaryAreas[static_cast<std::size_t>(pic.sheath.seeds[k].face)]);
    // A non-kinetic face gathers momentum over the step, so it is divided by time and area: 2e-12
    // kg m/s in 1e-9 s on 1e-6 m² is 2000 N/m².
    for (std::size_t c = 0; c < 6; ++c) v[5 + c] = o.WallMomentum[c] * per;
    merge.Add(l.faceNodes[k], v, !o.Kinetic);
  }
  merge.Merge(rn.comm, l.ownedSheath, tab);
  // The hook only appends, so entries left here would be handled again next step. The list is
  // still read through h above, hence the clearing comes after the last use.
  pic.sheathHandOvers.clear();

  // The root's tables, in the merge's order; the plasma potential is the
  // field solve's value at the sheath nodes.
  for (std::size_t k = 0; k < SheathNodeTables::kTables; ++k) {
    parvector<double>& v = *RootTables(rn)[k];
    // Shaped on the first step and then reused. Only the owned values are copied below; ghosts
    // stay stale until a writer exchanges them.
    if (v.slots.size() != L.slotMaps.size()) v.resize(L);
    std::vector<double>& own = v.slots[static_cast<std::size_t>(kMyRank)];
    std::copy(tab.t[k].begin(), tab.t[k].end(), own.begin());
  }
}

// The ions leaving the kinetic models on their own species join the fluid
// ions: each exit's N physical ions bring N times the fluid ion mass, which
// the fluid's mass gains exactly (each model's element sharing it among its
// nodes of free density, every rank taking part in the owners' sum).
void ReturnToFluid(ReadNew& rn, int f) {
  PIC& pic = rn.pic;
  SheathLinks& l = pic.sheathLinks;
  const double mass = rn.fluidParticleMass[static_cast<std::size_t>(f)];
  // Starts every model at zero, so non-kinetic ones contribute no mass and the list keeps one
  // entry per model.
  l.returnMass.assign(pic.sheathModels.size(), 0.0);
  for (std::size_t k = 0; k < pic.sheathModels.size(); ++k) {
    ONEDPIC& o = pic.sheathModels[k];
    if (!o.Kinetic) continue;
    // Over a unit volume the density is the count.
    l.returnMass[k] = TakeIonCrossings(o, 1.0) * mass;
    // Running total for the log, to be set against the mass the fluid reports as gained.
    l.returnedMass += l.returnMass[k];
  }
  parvector<double>& rho = rn.fluidNew.solutions[1][static_cast<std::size_t>(f)];
  if (rho.slots.size() != l.fluidVolume.slots.size())
    BrokenInvariant("PicSheathStep", "the fluid density is not on the node layout");
  // Reached even when no ion left a model on this rank, because the other ranks need its part in
  // the sum.
  l.fluidMassGained += ReturnMassToNodes(rn, l.nodes, l.returnMass, l.fluidVolume, l.fluidReturn, rho, &l.fluidFixed.slots);
}

// The kinetic models' crossing particles back into the store, at the
// owned position of each model's element.
void Renormalize6(ReadNew& rn, DrawSource& draws) {
  PIC& pic = rn.pic;
  std::vector<ONEDPIC>& models = pic.sheathModels;
  const int fluidIons = pic.sheath.fluidIons;
  // Stands ahead of the early return below, which depends on this rank's models alone: a rank
  // without exits must still join the fluid's sum.
  if (fluidIons >= 0 && pic.sheath.ownSpecies) ReturnToFluid(rn, fluidIons);
  bool any = false;
  for (const ONEDPIC& o : models) any = any || (o.Kinetic && !o.ExitPosition.empty());
  // Ranks may differ in whether they leave here, so nothing after this point may wait on other
  // ranks.
  if (!any) return;
  const PicDomain& d = *pic.domain;
  const std::size_t E = pic.picSpecies.size();
  // A flat table of E counts per model, taken before any crossing is returned. With three species,
  // model 2 reads entries 6 to 8.
  const std::vector<std::size_t> have = CountByModel(pic.store, pic.sheath.sheathElement, models.size(), E);
  std::vector<SpeciesParticle> species(E);
  for (std::size_t e = 0; e < E; ++e) species[e] = ParticleOf(pic.picSpecies[e]);
  std::vector<double> density(E);
  for (std::size_t k = 0; k < models.size(); ++k) {
    ONEDPIC& o = models[k];
    if (!o.Kinetic) continue;
    const int f = pic.sheath.seeds[k].element;
    const CrossingTarget t{f, d.ownedPosition[static_cast<std::size_t>(f)], rn.elementVolumes[static_cast<std::size_t>(f)]};
    // Shifted by one past the all-species entry of the moments.
    for (std::size_t e = 0; e < E; ++e) density[e] = pic.moments.density[e + 1][static_cast<std::size_t>(t.position)];
    ReturnCrossings(d, pic.store, draws, o, t, density, std::span<const std::size_t>(have).subspan(k * E, E), species,
                    rn.electronEnvironment, pic.picStep, pic.sheathSerial);
  }
}

}  // namespace

std::unique_ptr<SheathModelMaker> PicSheathMaker(ReadNew& rn) { return std::make_unique<Maker>(rn); }

// Particle ions take precedence, so -1 comes back when they exist or the fluid is off. Otherwise
// the last fluid species of positive charge wins: charges of -1, +1 and +2 give index 2.
int PicSheathFluidIons(const ReadNew& rn) {
  if (rn.ionEnvironment >= 0 || !rn.fluidEnabled) return -1;
  int f = -1;
  for (std::size_t s = 0; s < rn.fluidParticleDurava.size(); ++s)
    if (rn.fluidParticleDurava[s] > 0.0) f = static_cast<int>(s);
  return f;
}

void PicSheathChecks(ReadNew& rn) {
  if (!rn.picSheathModel) return;
  PIC& pic = rn.pic;
  // An index of -1 would not fail by itself in the moment look-ups: shifted by one it reads entry
  // 0, all species together. The set-up therefore has to stop here.
  if (rn.electronEnvironment < 0)
    pic.status.Fail("Error in " + SheathLine(rn) + " (PIC Sheath Model): the sheath model needs an electron species "
                    "(species code 1) among the particle species");
  else if (rn.ionEnvironment < 0 && PicSheathFluidIons(rn) < 0)
    pic.status.Fail("Error in " + SheathLine(rn) + " (PIC Sheath Model): the sheath model needs an ion species: a "
                    "particle species of code 2 or a fluid species of positive charge");
}

void PicSheathReturnLog(ReadNew& rn, std::ostream& log) {
  PIC& pic = rn.pic;
  if (!pic.sheath.on || !pic.sheath.ownSpecies || pic.sheath.fluidIons < 0) return;
  SheathLinks& l = pic.sheathLinks;
  std::vector<double> v{l.returnedMass, l.fluidMassGained};
  // Merges over the ranks, so every rank has to call this function, whatever its log does with the
  // text.
  rn.MinimalMerge(v);
  // Cleared after each report, so a line covers the time since the previous one.
  l.returnedMass = l.fluidMassGained = 0.0;
  // Seventeen digits reproduce a double exactly, which lets the two masses be compared to the last
  // bit. The stream's own precision is put back afterwards.
  const auto digits = log.precision(17);
  log << "Sheath Ions to Fluid: Returned and Fluid Mass Gained (kg): " << v[0] << " " << v[1] << "\n";
  log.precision(digits);
}

void PicSheathCollisions(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!rn.picSheathModel || !rn.rates.scatteringOn || rn.electronEnvironment < 0) return;
  // One table is shared by the models and lives as long as one of them holds it. The models must
  // have been made before this call, as only those in the list receive it.
  auto rates = std::make_shared<SheathRates>();
  const RunStatus st = FillSheathRates(rn.rates, static_cast<std::uint32_t>(pic.picSpecies.size()),
                                       static_cast<std::uint32_t>(rn.electronEnvironment), SheathLine(rn), *rates);
  // A failed fill is reported through the rates' status and leaves the models without the new
  // table.
  if (!st.ok()) {
    rn.rates.status.Take(st);
    return;
  }
  // A model on its own species has no rate table to collide by.
  for (ONEDPIC& o : pic.sheathModels)
    if (o.Kinetic && !o.OwnEnvironments) o.Collisions = rates;
}

std::function<bool(std::size_t)> PicSheathHook(ReadNew& rn, const WallRules& walls, DrawSource& draws, double dt) {
  PIC& pic = rn.pic;
  // An empty function tells the caller that there is no sheath to ask.
  if (!pic.sheath.on || pic.sheathModels.empty()) return {};
  // The face reflects whatever it takes: no loss, no replacement.
  auto reflect = std::make_shared<WallRules>(walls);
  // Works on a copy of the wall rules, so the caller's losses and replacements stay in force for
  // hits that the sheath does not take.
  for (auto& row : reflect->bodyLoss) std::fill(row.begin(), row.end(), 0.0);
  std::fill(reflect->bodyReplace.begin(), reflect->bodyReplace.end(), 0);
  reflect->surfaceLoss.clear();
  // The step length is captured by value, so a new dt needs a new hook. The root and the draw
  // source are held by reference and must outlive it.
  return [&rn, &draws, reflect, dt](std::size_t j) {
    PIC& p = rn.pic;
    ParticleStore& s = p.store;
    const PicDomain& d = *p.domain;
    const int h = s.hitElement[j];
    // Returning false leaves the hit to the ordinary wall handling: no element was hit, it carries
    // no sheath, or another rank owns it.
    if (h < 0 || p.sheath.sheathElement[static_cast<std::size_t>(h)] < 0 || d.elementRank[static_cast<std::size_t>(h)] != d.rank)
      return false;
    const auto e = static_cast<std::size_t>(s.environment[j]);
    // A surface open to this species is not a wall to it, so the sheath does not take the particle
    // there.
    if (e < p.openSurfaceElements.size() && !p.openSurfaceElements[e].empty() &&
        p.openSurfaceElements[e][static_cast<std::size_t>(h)])
      return false;
    // Slots and elements are parallel lists; SheathProcess finds the model of entry i from the
    // element of entry i.
    p.sheathHandOvers.slots.push_back(static_cast<std::uint32_t>(j));
    p.sheathHandOvers.elements.push_back(h);
    std::vector<double> none;
    WallEvent(d, s, j, dt, *reflect, p.cosineTable, draws, none);
    // Parks the particle, already in its reflected state, until SheathProcess revives it or
    // removes it from the mesh.
    s.alive[j] = 0;
    return true;
  };
}

void PicSheathStep(ReadNew& rn, double dt, DrawSource& draws, std::vector<double>& pushCount) {
  if (!rn.pic.sheath.on) return;
  // Runs before the crossings are returned because advancing the models is what produces them.
  SheathProcess(rn, dt, draws, pushCount);
  Renormalize6(rn, draws);
}

void PicFlushSheath(ReadNew& rn) {
  PIC& pic = rn.pic;
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  std::vector<int> owned(L.ownedGlobal.size());
  // Turns the map of owned positions into a plain list, so row i of each table belongs to mesh
  // node owned[i].
  for (const auto& [pos, g] : L.ownedGlobal) owned[static_cast<std::size_t>(pos)] = static_cast<int>(g);
  // Before the first sheath step the tables have no shape yet; they are shaped here so that this
  // rank's rows match its node list in the gathering.
  if (pic.sheathTables.t[0].size() != owned.size()) pic.sheathTables.Shape(owned.size());
  auto all = FlushSheathTables(pic.sheathTables, owned, rn.meshNodeCoords.size(), rn.comm, kMPIControl);
  const auto into = RootTables(rn);
  for (std::size_t k = 0; k < SheathNodeTables::kTables; ++k) into[k]->fullValues = std::move(all[k]);
}

}  // namespace tarrow
