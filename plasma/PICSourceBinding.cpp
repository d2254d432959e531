/*
 * Turns surface emission, prescribed boundary densities, surface chemistry and fluid reaction
 * rates into new macro-particles in the rank's particle store. The surface, density and chemistry
 * sources work out a number of real particles per owned element or face, split it over a few
 * macro-particles and pass a MacroRequest to MacroAdd; the rate sources hand whole tables to
 * ApplyRateSources instead. They share the state in rn.pic: the domain's owned-element positions,
 * the moments, the wall tallies and the creation context. Secondary emission consumes impact lists
 * that PicJoinImpacts must have merged over the ranks first. PicSourceProblem checks the surface
 * keywords and returns a message, empty when nothing is wrong.
 */
#include "plasma/PICSourceBinding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/Creation.h"
#include "plasma/Emission.h"
#include "plasma/ImpactMerge.h"
#include "plasma/MoverPass.h"
#include "plasma/PIC.h"
#include "plasma/PICDrawsBinding.h"
#include "plasma/PicConstants.h"
#include "plasma/RateSources.h"
#include "plasma/Rates.h"
#include "plasma/RatesBinding.h"
#include "plasma/Sources.h"
#include "plasma/WallTallies.h"
#include "core/Globals.h"
#include "fem/FemAll.h"
#include "linalg/ExchangeMany.h"
#include "root/ReadNew.h"
#include "surface/NumericalIntegrator.h"

namespace tarrow {

namespace {

using V3 = std::array<double, 3>;

// Creation serials of the sources, apart from the refresh's pair numbers so
// that keyed draws of a source never repeat another's: kind, face, pair.
std::int64_t SourceSerial(int kind, std::size_t face) {
  // The kind sits from bit 52 up and the face from bit 20 up, leaving the low 20 bits free for
  // pair numbers. Face 3 of kSecondary gives 4 * 2^52 + 3 * 2^20. Adding 1 to the kind keeps kind
  // 0 apart from small serials that have no kind bits at all.
  return (static_cast<std::int64_t>(kind + 1) << 52) + (static_cast<std::int64_t>(face) << 20);
}

// The first three values also index the log array in PicEmissionSources, electrons at kind and
// macro-particles at 3 + kind, so they must stay 0 to 2. All values feed SourceSerial, so two
// kinds sharing a number would share draws.
enum SourceKind { kScl = 0, kThermionic = 1, kFieldEmission = 2, kSecondary = 3, kDensity = 4, kChemistry = 5 };

// What the emission of one face reads: its nodes' field and spacing.
struct FaceField {
  V3 E{};
  // Smallest nodeMinEdges value among the face's nodes, or 0 when none of them has one.
  double gap = 0.0;
  bool hasNodes = false;
};

// Averages the nodal field over the face. The last entry of a boundary row is the boundary number,
// not a node, so a row of five entries has k = 4 nodes and a row with fewer than two has none.
FaceField FieldOfFace(const ReadNew& rn, int face) {
  const PIC& pic = rn.pic;
  FaceField f;
  const std::vector<int>& row = rn.boundaryElements[static_cast<std::size_t>(face)];
  if (row.size() < 2) return f;
  const std::size_t k = row.size() - 1;
  f.hasNodes = true;
  f.gap = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < k; ++a) {
    const auto node = static_cast<std::size_t>(row[a]);
    // A node without a local slot adds no field but still counts in the divisor k, so it pulls the
    // mean towards zero.
    const int slot = node < pic.nodeLinks.localSlot.size() ? pic.nodeLinks.localSlot[node] : -1;
    if (slot >= 0)
      for (int c = 0; c < 3; ++c) f.E[c] += pic.nodeArrays.E[c][static_cast<std::size_t>(slot)] / static_cast<double>(k);
    if (node < pic.nodeMinEdges.size()) f.gap = std::min(f.gap, pic.nodeMinEdges[node]);
  }
  // The minimum started at infinity; turning it back into 0 keeps an infinite spacing out of the
  // emission formulas.
  if (!std::isfinite(f.gap)) f.gap = 0.0;
  return f;
}

// The mean potential of a face's nodes, each from its owner's slot (ghost
// copies included); a node this rank holds no copy of counts as 0.
double FacePotential(const ReadNew& rn, std::size_t face) {
  const parvector<double>& u = rn.femAll.potential;
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const std::vector<int>& row = rn.boundaryElements[face];
  if (row.size() < 2) return 0.0;
  double sum = 0.0;
  for (std::size_t a = 0; a + 1 < row.size(); ++a) {
    const auto node = static_cast<std::size_t>(row[a]);
    // The slot is found in two steps: the owner rank picks the part of the vector, then that
    // rank's map gives the node's position within it. Each index is checked before use, and a node
    // failing a check is skipped while the divisor below stays the full node count.
    const int owner = node < rn.ownerRank.size() ? rn.ownerRank[node] : -1;
    if (owner < 0 || static_cast<std::size_t>(owner) >= u.slots.size() ||
        static_cast<std::size_t>(owner) >= L.slotMaps.size())
      continue;
    const auto at = L.slotMaps[static_cast<std::size_t>(owner)].find(static_cast<std::uint64_t>(node));
    const auto& slot = u.slots[static_cast<std::size_t>(owner)];
    if (at != L.slotMaps[static_cast<std::size_t>(owner)].end() && at->second < slot.size()) sum += slot[at->second];
  }
  return sum / static_cast<double>(row.size() - 1);
}

double Norm(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Dereferences pic.domain, so callers return early when there is none. The context is built anew
// in each source function, which lets PicDensitySurfaces attach its prescribed velocities without
// affecting the other sources.
CreationContext ContextOf(ReadNew& rn, PicDraws& draws) {
  PIC& pic = rn.pic;
  CreationContext c{*pic.domain, pic.store, *draws.source, pic.refresh.injectionNumber};
  c.temperatureWidth = pic.model.temperatureWidth;
  c.theta = &pic.thetaTable;
  c.step = pic.picStep;
  return c;
}

// Every face of boundary b (1-based) whose element this rank holds.
template <class F>
void ForOwnedFaces(const ReadNew& rn, int b, F&& f) {
  const PIC& pic = rn.pic;
  const BoundaryLists& L = pic.boundaryLists;
  // A boundary number outside the lists visits no faces rather than failing; PicSourceProblem is
  // where a wrong number gets reported.
  if (b < 1 || static_cast<std::size_t>(b) > L.parents.size()) return;
  const auto& parents = L.parents[static_cast<std::size_t>(b - 1)];
  const auto& faces = L.elements[static_cast<std::size_t>(b - 1)];
  const auto& areas = L.areas[static_cast<std::size_t>(b - 1)];
  for (std::size_t i = 0; i < parents.size(); ++i) {
    const int p = parents[i];
    if (p < 0) continue;
    // ownedPosition maps a global element to its place among this rank's owned elements, negative
    // if it is not owned. Since f runs only for owned parents, a face is handled by the rank that
    // owns its parent, and k can index per-owned-element arrays directly.
    const int k = pic.domain->ownedPosition[static_cast<std::size_t>(p)];
    if (k < 0) continue;
    f(k, faces[i], i < areas.size() ? areas[i] : 0.0);
  }
}

// Sorted keys: the iteration order of the case's tables is not fixed.
template <class Map>
std::vector<int> KeysOf(const Map& m) {
  std::vector<int> keys;
  for (const auto& kv : m) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Asks for one face's electrons as macro-particles of equal weight and fixed energy, directed
// about the boundary normal. With 1e6 electrons and an injection number of 4, each carries a
// weight of 2.5e5. En, d and correction matter to the space-charge-limited caller only; the others
// leave them 0.
void Emit(ReadNew& rn, CreationContext& c, int k, int face, double electrons, double energyJ, EmissionDirection mode,
          int kind, double En = 0.0, double d = 0.0, double correction = 0.0) {
  PIC& pic = rn.pic;
  const int env = pic.model.electronEnvironment;
  // Returns without a sign when there is no electron species or fewer than two particles per
  // injection. The callers in PicEmissionSources therefore compare the store's particle count
  // before and after.
  if (env < 0 || c.injectionNumber < 2) return;
  const SpeciesParticle pt = pic.model.particles[static_cast<std::size_t>(env)];
  MacroRequest r;
  r.localElement = k;
  r.durava = pt.charge;
  r.mass = pt.mass;
  r.weight = electrons / static_cast<double>(c.injectionNumber);
  r.energy = energyJ;
  r.env = env;
  r.fixedEnergy = true;
  r.direction = rn.boundaryNormals[static_cast<std::size_t>(face)];
  r.mode = mode;
  r.normalField = En, r.fieldLength = d, r.correctionEnergy = correction;
  r.keySerial = SourceSerial(kind, static_cast<std::size_t>(face));
  MacroAdd(c, r);
}

// Only 0 and 1 select their own direction law; any other number falls to the angle table.
EmissionDirection ModeOf(int mode) {
  return mode == 0 ? EmissionDirection::Along : mode == 1 ? EmissionDirection::HalfSpace : EmissionDirection::AngleTable;
}

}  // namespace

// Reports the first problem found, in the order of the kinds table, and an empty string if there
// is none. Keywords count boundaries from 1 while the mesh rows count from 0, hence the + 1: rows
// ending in 0, 1 and 2 give nb = 3, so boundary 3 passes and 4 is refused.
std::string PicSourceProblem(const ReadNew& rn) {
  // The boundaries of the mesh: its boundary elements' last entries (0-based).
  std::size_t nb = 0;
  for (const auto& row : rn.boundaryElements)
    if (!row.empty() && row.back() >= 0) nb = std::max(nb, static_cast<std::size_t>(row.back()) + 1);
  const auto where = [&](const char* keyword) {
    const auto at = rn.keywordLines.find(keyword);
    return at == rn.keywordLines.end()
               ? std::string(" (durava.call)")
               : " (durava.call line " + std::to_string(at->second.number) + ": " + at->second.text + ")";
  };
  struct Kind {
    const char* keyword;
    std::vector<int> boundaries;
    bool emitsElectrons;
  };
  // Secondary and density surfaces count only when their switch is on, so leftover table entries
  // of a disabled model do not stop the run. Density surfaces are exempt from the electron check
  // because they create whichever species they are set for.
  const Kind kinds[] = {
      {"PIC_Thermionic_Surface", KeysOf(rn.thermionicSurfaces), true},
      {"PIC_FieldEmission_Surface", KeysOf(rn.fieldEmissionSurfaces), true},
      {"PIC_SCL_Current_Surface", KeysOf(rn.sclSurfaces), true},
      {"PIC_SEY_Surface", rn.seySurfacesOn ? KeysOf(rn.seySurfaces) : std::vector<int>{}, true},
      {"PIC_Density_Surface", rn.picDensitySurfaces ? KeysOf(rn.densitySurfaceKind) : std::vector<int>{}, false},
  };
  for (const Kind& k : kinds) {
    for (int b : k.boundaries)
      if (b < 1 || static_cast<std::size_t>(b) > nb)
        return std::string(k.keyword) + " names boundary " + std::to_string(b) + ", but the mesh has boundaries 1 to " +
               std::to_string(nb) + where(k.keyword);
    if (k.emitsElectrons && !k.boundaries.empty() && rn.electronEnvironment < 0)
      return std::string(k.keyword) + " emits electrons, but no particle environment is an electron" + where(k.keyword);
  }
  return {};
}

// Each kind evaluates its current law per owned face with the face's field, area and dt, then
// calls Emit. The closing reduction is collective, so a rank that has a domain takes part even
// when it owns no emitting face.
void PicEmissionSources(ReadNew& rn, double dt, PicDraws& draws) {
  if (!rn.pic.domain) return;
  CreationContext c = ContextOf(rn, draws);
  // Electrons and macro-particles made, per kind, for the step's log line.
  std::array<double, 6> made{};
  // Called only when the store has grown, so the log leaves out electrons that were computed but
  // produced no macro-particles.
  const auto count = [&](int kind, double electrons, int before) {
    made[static_cast<std::size_t>(kind)] += electrons;
    made[3 + static_cast<std::size_t>(kind)] += rn.pic.store.particleCount - before;
  };
  const double t = rn.femAll.time;
  for (int b : KeysOf(rn.sclSurfaces)) {
    const auto& s = rn.sclSurfaces.at(b);
    const auto jt = rn.sclFirstTables.find(b), vt = rn.sclSecondTables.find(b);
    // A time table for the boundary takes precedence over the constant from the surface's entry;
    // limit and voltage are chosen separately, so one may vary while the other stays fixed.
    const double Jmax = jt != rn.sclFirstTables.end() ? ReadNew::InterpolatedData(t, jt->second) : s.firstValue;
    const double V0 = vt != rn.sclSecondTables.end() ? ReadNew::InterpolatedData(t, vt->second) : s.secondValue;
    ForOwnedFaces(rn, b, [&](int k, int face, double area) {
      const FaceField f = FieldOfFace(rn, face);
      const V3& n = rn.boundaryNormals[static_cast<std::size_t>(face)];
      // Signed component along the boundary normal, unlike the two laws below, which take the
      // field's magnitude.
      const double En = f.E[0] * n[0] + f.E[1] * n[1] + f.E[2] * n[2];
      const double ne = SclElectrons(V0, En, f.gap, Jmax, area, dt);
      const int before = rn.pic.store.particleCount;
      // The same V0 * keDurava serves as the particles' starting energy and as the correction
      // energy handed on with the normal field and the gap.
      if (ne > 0.0) Emit(rn, c, k, face, ne, V0 * keDurava, ModeOf(s.second), kScl, En, f.gap, V0 * keDurava);
      if (rn.pic.store.particleCount > before) count(kScl, ne, before);
    });
  }
  for (int b : KeysOf(rn.thermionicSurfaces)) {
    const auto& s = rn.thermionicSurfaces.at(b);
    const auto tt = rn.thermionicTables.find(b);
    // Temperature from the boundary's time table if it has one, otherwise the constant s[1].
    // Further down, s[2] * keDurava is the energy given to the electrons.
    const double T = tt != rn.thermionicTables.end() ? ReadNew::InterpolatedData(t, tt->second) : s[1];
    ForOwnedFaces(rn, b, [&](int k, int face, double area) {
      const FaceField f = FieldOfFace(rn, face);
      const double ne = ThermionicElectrons(s[0], T, Norm(f.E), area, dt, rn.thermionicThreshold);
      const int before = rn.pic.store.particleCount;
      if (ne > 0.0) Emit(rn, c, k, face, ne, s[2] * keDurava, EmissionDirection::AngleTable, kThermionic);
      if (rn.pic.store.particleCount > before) count(kThermionic, ne, before);
    });
  }
  for (int b : KeysOf(rn.fieldEmissionSurfaces)) {
    const auto& s = rn.fieldEmissionSurfaces.at(b);
    ForOwnedFaces(rn, b, [&](int k, int face, double area) {
      const FaceField f = FieldOfFace(rn, face);
      if (!f.hasNodes) return;
      const double ne = FieldEmissionElectrons(s[0], Norm(f.E), area, dt);
      const int before = rn.pic.store.particleCount;
      if (ne > 0.0) Emit(rn, c, k, face, ne, s[1] * keDurava, EmissionDirection::AngleTable, kFieldEmission);
      if (rn.pic.store.particleCount > before) count(kFieldEmission, ne, before);
    });
  }
  std::array<double, 6> all{};
  WMPI_Allreduce(made.data(), all.data(), 6, WMPI_DOUBLE, WMPI_SUM, rn.comm);
  // Five digits from the first step on, whatever format the log was left in.
  std::ostringstream line;
  line << std::scientific << std::setprecision(4) << "PIC emission (space-charge-limited, thermionic, field): electrons "
       << all[0] << " " << all[1] << " " << all[2] << ", macro-particles " << all[3] << " " << all[4] << " " << all[5]
       << "\n";
  *kGCout << line.str();
}

// Converts the impacts tallied per boundary element into emitted electrons through the yield laws,
// then empties the tallies. The lists must already be joined, because the impacts on a face may
// have been recorded by ranks other than the one that emits.
void PicSecondaryEmission(ReadNew& rn, PicDraws& draws) {
  PIC& pic = rn.pic;
  WallTallies& T = pic.tallies;
  if (!rn.seySurfacesOn || !pic.domain) return;
  CreationContext c = ContextOf(rn, draws);
  const bool charge = rn.particlePIC && rn.picBodySpecialAny;
  // Impacts and electrons emitted, for the step's log line.
  std::array<double, 2> made{};
  for (int b : KeysOf(rn.seySurfaces)) {
    const int t = rn.seySurfaces.at(b);
    // A material index outside the table leaves the pointer null, and the yield laws are handed
    // that null.
    PROPERTY* material = t >= 0 && static_cast<std::size_t>(t) < rn.materials.size()
                             ? &rn.materials[static_cast<std::size_t>(t)]
                             : nullptr;
    const YieldLaws laws{&NumericalIntegrator::SEYBaseDeform, &NumericalIntegrator::PEYBaseDeform, material};
    const BoundaryLists& L = pic.boundaryLists;
    if (b < 1 || static_cast<std::size_t>(b) > L.parents.size()) continue;
    const auto& parents = L.parents[static_cast<std::size_t>(b - 1)];
    const auto& faces = L.elements[static_cast<std::size_t>(b - 1)];
    for (std::size_t i = 0; i < parents.size(); ++i) {
      const auto f = static_cast<std::size_t>(faces[i]);
      if (f >= T.seyImpactEnergy.size() || T.seyImpactEnergy[f].empty()) continue;
      const int p = parents[i];
      const int k = p >= 0 ? pic.domain->ownedPosition[static_cast<std::size_t>(p)] : -1;
      const double phi = FacePotential(rn, f);
      const double electrons = SecondaryElectrons(T.seyImpactEnergy[f], T.seyImpactWeight[f], laws, phi);
      if (k < 0) continue;  // the parent's rank emits, and leaves the charge once
      // Counted after the ownership test, so a list joined over the ranks enters the totals on the
      // emitting rank alone. Impacts that yield no electrons are still counted.
      made[0] += static_cast<double>(T.seyImpactEnergy[f].size());
      if (electrons <= 0.0) continue;
      made[1] += electrons;
      Emit(rn, c, k, static_cast<int>(f), electrons, 2.0 * keDurava, EmissionDirection::AngleTable, kSecondary);
      // The positive charge left in the body behind the face, summed over
      // the ranks with the walls' collected charge in the field step.
      int r = -1;
      // Searches the parent's faces for the one lying on this boundary element; its farElement is
      // the element on the other side, and r stays -1 if no record matches.
      for (const FaceRecord& rec : pic.domain->faces.FacesOf(p))
        if (rec.boundaryElement == static_cast<int>(f)) r = rec.farElement;
      // wallCharge is a charge per volume, so the charge is divided by the far element's volume:
      // 1e6 electrons leaving a body element of volume 1e-9 add 1e15 * keDurava.
      if (charge && r >= 0 && static_cast<std::size_t>(r) < pic.wallCharge.size())
        pic.wallCharge[static_cast<std::size_t>(r)] += keDurava * electrons / rn.elementVolumes[static_cast<std::size_t>(r)];
    }
  }
  // Cleared for all faces, including those emitted by other ranks; otherwise the next call would
  // emit for the same impacts again.
  for (auto& l : T.seyImpactEnergy) l.clear();
  for (auto& l : T.seyImpactWeight) l.clear();
  // These are running totals of this rank alone; unlike PicEmissionSources, no reduction over the
  // ranks happens here.
  pic.secondaryMade[0] += made[0];
  pic.secondaryMade[1] += made[1];
}

// First gathers a target density per species and owned element from the boundaries, then adds
// particles of weight given by DensitySurfaceWeight. A fixed target is kept in the state between
// calls, while the other sort lives in the local deficit table for one call.
void PicDensitySurfaces(ReadNew& rn, PicDraws& draws) {
  PIC& pic = rn.pic;
  if (!rn.picDensitySurfaces || !pic.domain) return;
  const PicDomain& d = *pic.domain;
  DensitySurfaceState& st = pic.densitySurfaces;
  const std::size_t ns = pic.model.species.size(), owned = d.ownedElements.size();
  // The state is built on the first call and again if the number of species or owned elements
  // changes. In target, -1 means that no boundary prescribes a density there.
  if (st.target.size() != ns || (ns > 0 && st.target[0].size() != owned)) {
    st.target.assign(ns, std::vector<double>(owned, -1.0));
    st.velocity.assign(ns, {});
    st.bound.assign(ns, std::vector<char>(rn.volumeElements.size(), 0));
    st.velocityOn = true;
  }
  const double t = rn.femAll.time;
  std::vector<std::vector<double>> deficit(ns, std::vector<double>(owned, -1.0));
  for (std::size_t e = 0; e < ns; ++e) {
    // The species tables of the density surfaces count from 1, whereas e, target, bound and
    // PICDensBound's argument count from 0.
    const auto on = rn.densitySurfaceSpecies.find(static_cast<int>(e) + 1);
    if (on == rn.densitySurfaceSpecies.end() || !on->second) continue;
    for (int b : KeysOf(rn.densitySurfaceKind)) {
      V3 u{};
      const double target = rn.PICDensBound(t, b, static_cast<int>(e), u[0], u[1], u[2]);
      const auto& kinds = rn.densitySurfaceKind.at(b);
      const auto kind = kinds.find(static_cast<int>(e) + 1);
      const bool fixed = kind != kinds.end() && kind->second;
      // A component at or below -1e10 marks the velocity as not given; all three must be present
      // for it to be used.
      const bool hasVelocity = u[0] > -1e10 && u[1] > -1e10 && u[2] > -1e10;
      ForOwnedFaces(rn, b, [&](int k, int, double) {
        const auto kk = static_cast<std::size_t>(k);
        const int g = d.ownedElements[kk];
        // target and deficit are indexed by owned position k, bound by global element g; mixing
        // them up would mark the wrong element. If several boundaries touch one element with the
        // same sort, the highest boundary number wins, since the sorted keys write in rising
        // order.
        if (fixed) {
          st.target[e][kk] = target;
          st.bound[e][static_cast<std::size_t>(g)] = 1;
        } else {
          deficit[e][kk] = target;
        }
        // Velocities are recorded only during the call that built the state, because velocityOn is
        // switched off at the end; later calls reuse the stored values.
        if (st.velocityOn && hasVelocity) st.velocity[e][k] = u;
      });
      // Every rank marks every element of the boundary: a particle that
      // moved into one owned elsewhere is taken before it migrates, as on
      // one rank.
      const BoundaryLists& L = pic.boundaryLists;
      if (fixed && b >= 1 && static_cast<std::size_t>(b) <= L.parents.size())
        for (const int p : L.parents[static_cast<std::size_t>(b - 1)])
          if (p >= 0 && static_cast<std::size_t>(p) < st.bound[e].size()) st.bound[e][static_cast<std::size_t>(p)] = 1;
    }
  }
  CreationContext c = ContextOf(rn, draws);
  c.prescribed = &st.velocity;
  c.prescribedReady = true;
  for (std::size_t e = 0; e < ns; ++e) {
    const SpeciesParticle pt = pic.model.particles[e];
    const double kT = pic.model.species[e].TempFunc(t) * keDurava;
    for (std::size_t k = 0; k < owned; ++k) {
      // A fixed target takes precedence over a deficit in the same element. With neither, dens
      // stays -1 and the element is skipped, while a target of 0 still goes on to the weight.
      const bool fixed = st.target[e][k] >= 0.0;
      const double dens = fixed ? st.target[e][k] : deficit[e][k];
      if (dens < 0.0) continue;
      const double V = rn.elementVolumes[static_cast<std::size_t>(d.ownedElements[k])];
      // The moments keep species e at index e + 1, as in the chemistry sources below.
      const double n = pic.moments.density[e + 1][k];
      const double w = DensitySurfaceWeight(fixed, dens, n, V);
      // Written as a negated comparison so that a NaN weight is dropped too, along with zero and
      // negative ones.
      if (!(w > 0.0) || c.injectionNumber < 2) continue;
      MacroRequest r;
      r.localElement = static_cast<int>(k);
      r.durava = pt.charge;
      r.mass = pt.mass;
      r.weight = w / static_cast<double>(c.injectionNumber);
      r.energy = kT;
      r.env = static_cast<int>(e);
      // Keyed by the global element (in the key already), not the owned
      // position: the draws must not depend on the partition.
      r.keySerial = SourceSerial(kDensity, 0);
      MacroAdd(c, r);
    }
  }
  st.velocityOn = false;
}

// Prepares the nodal source vectors and a flat lookup of each owned element's nodes. Entries of
// element k run from surfaceChemistryFirst[k] up to, but not including, surfaceChemistryFirst[k +
// 1]: two four-node elements give 0, 4, 8. A vector is resized only when its layout differs, so
// sources already collected survive the call.
void PicChemistryShape(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.domain || rn.layouts.empty()) return;
  const PicDomain& d = *pic.domain;
  const init_parvector& L = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const std::size_t ns = pic.model.species.size(), owned = d.ownedElements.size();
  pic.surfaceChemistrySource.resize(ns);
  for (auto& v : pic.surfaceChemistrySource)
    if (v.slots.size() != L.slotMaps.size() || v.layoutIndex != L.layoutIndex) v.resize(L);
  // A table of the right length is kept, so the node searches below are not repeated in each step.
  if (pic.surfaceChemistryFirst.size() == owned + 1) return;
  // Looked up once: the step's pass then reads the slots directly.
  pic.surfaceChemistryFirst.assign(1, 0);
  pic.surfaceChemistryNodes.clear();
  for (std::size_t k = 0; k < owned; ++k) {
    const std::vector<int>& row = rn.volumeElements[static_cast<std::size_t>(d.ownedElements[k])];
    for (std::size_t a = 0; a + 1 < row.size(); ++a) {
      const auto node = static_cast<std::size_t>(row[a]);
      const int owner = node < rn.ownerRank.size() ? rn.ownerRank[node] : -1;
      // A pair of -1 records a node without a slot. It is stored all the same, to keep the
      // element's node count right for the mean.
      std::array<int, 2> at{-1, -1};
      if (owner >= 0 && static_cast<std::size_t>(owner) < L.slotMaps.size()) {
        const auto& map = L.slotMaps[static_cast<std::size_t>(owner)];
        if (const auto it = map.find(static_cast<std::uint64_t>(node)); it != map.end())
          at = {owner, static_cast<int>(it->second)};
      }
      pic.surfaceChemistryNodes.push_back(at);
    }
    pic.surfaceChemistryFirst.push_back(static_cast<int>(pic.surfaceChemistryNodes.size()));
  }
}

void PicChemistrySources(ReadNew& rn, PicDraws& draws) {
  PIC& pic = rn.pic;
  if (!pic.domain) return;
  PicChemistryShape(rn);
  const PicDomain& d = *pic.domain;
  std::vector<parvector<double>*> sources;
  for (auto& v : pic.surfaceChemistrySource) sources.push_back(&v);
  // An owned element can have nodes owned by other ranks, so the exchange has to come before the
  // slots are read. It is given all species' vectors in one call.
  SendRecvMany(rn, sources);
  const std::size_t ns = sources.size(), owned = d.ownedElements.size();
  // Macro-particles per species and owned element, counted only when some
  // element gains particles.
  std::vector<std::vector<int>> counts;
  CreationContext c = ContextOf(rn, draws);
  const double t = rn.femAll.time;
  for (std::size_t e = 0; e < ns; ++e) {
    const parvector<double>& G = *sources[e];
    const SpeciesParticle pt = pic.model.particles[e];
    const double kT = pic.model.species[e].TempFunc(t) * keDurava;
    for (std::size_t k = 0; k < owned; ++k) {
      const int g = d.ownedElements[k];
      const int body = d.BodyOf(g);
      // Skips species barred from the element's body. An element with no body (negative) is not
      // barred.
      if (g < 0 || (body >= 0 && static_cast<std::size_t>(body) < pic.excluded.size() &&
                    e < pic.excluded[static_cast<std::size_t>(body)].size() &&
                    pic.excluded[static_cast<std::size_t>(body)][e]))
        continue;
      const int a0 = pic.surfaceChemistryFirst[k], a1 = pic.surfaceChemistryFirst[k + 1];
      if (a1 == a0) continue;
      double mean = 0.0;
      for (int a = a0; a < a1; ++a) {
        const auto [owner, position] = pic.surfaceChemistryNodes[static_cast<std::size_t>(a)];
        if (owner >= 0) mean += G.slots[static_cast<std::size_t>(owner)][static_cast<std::size_t>(position)];
      }
      mean /= static_cast<double>(a1 - a0);
      // An element without particles of the species takes the source too.
      const double n = pic.moments.density[e + 1][k] * rn.elementVolumes[static_cast<std::size_t>(g)];
      // The source relative to the particles already present, with n as density times volume. A
      // positive source in an empty element gives infinity, so it passes the threshold; zero or
      // negative sources do not.
      const double share = n > 0.0 ? mean / n : (mean > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
      if (!(share > 1e-6)) continue;
      // Filled at the first element that gains particles, before this function has added any.
      // Later additions are not counted, so held refers to the population before the chemistry
      // sources.
      if (counts.empty()) {
        counts.assign(ns, std::vector<int>(owned, 0));
        const ParticleStore& s = pic.store;
        for (int i = 0; i < s.particleCount; ++i) {
          const int el = s.element[static_cast<std::size_t>(i)];
          const int at = s.alive[static_cast<std::size_t>(i)] && el >= 0 ? d.ownedPosition[static_cast<std::size_t>(el)] : -1;
          const int env = s.environment[static_cast<std::size_t>(i)];
          if (at >= 0 && env >= 0 && static_cast<std::size_t>(env) < ns) ++counts[static_cast<std::size_t>(env)][static_cast<std::size_t>(at)];
        }
      }
      const int held = counts[e][k];
      // Capped before the cast, which an infinite share would overflow.
      int H = held > 0 ? std::max(2, static_cast<int>(std::min(held * share, 1e9))) : 2;
      // H is rounded up to an even number: 40 held particles with a share of 0.075 give 3, which
      // becomes 4.
      if (H % 2 == 1) ++H;
      // Limits the new particles to 10 when the source would more than double the population: 20
      // held with a share of 5 ask for 100 and get 10, while 40 held with a share of 0.5 keep
      // their 20. The weight is mean / H, so the total added is the same whichever H results.
      if (held < H && H > 10) H = 10;
      MacroRequest r;
      r.localElement = static_cast<int>(k);
      r.durava = pt.charge;
      r.mass = pt.mass;
      r.weight = mean / static_cast<double>(H);
      r.energy = kT;
      r.env = static_cast<int>(e);
      r.count = H;
      r.keySerial = SourceSerial(kChemistry, 0);  // the global element keys it, as above
      MacroAdd(c, r);
    }
  }
  for (auto* v : sources) v->resize(0.0);
}

// Energy lists go in first and weight lists after them in the same face order, so an impact's
// energy and weight keep matching positions. The merge works through pointers to the tallies and
// is collective over rn.comm; it has to precede PicSecondaryEmission, which reads and clears these
// lists.
void PicJoinImpacts(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.wallModel.seyOn) return;
  std::vector<std::vector<double>*> lists;
  lists.reserve(2 * pic.tallies.seyImpactEnergy.size());
  for (auto& l : pic.tallies.seyImpactEnergy) lists.push_back(&l);
  for (auto& l : pic.tallies.seyImpactWeight) lists.push_back(&l);
  MergeImpactLists(std::span<std::vector<double>* const>(lists.data(), lists.size()), rn.comm);
}

// Collects the fluid's species, energy and momentum sources for the owned elements, one species at
// a time, and lets ApplyRateSources apply them to the particles using the current moments.
void PicRateSources(ReadNew& rn, double dt, PicDraws& draws) {
  PIC& pic = rn.pic;
  if (!rn.importFluidRates || !pic.domain) return;
  const Rates& rates = rn.rates;
  const PicDomain& d = *pic.domain;
  const std::size_t ns = pic.model.species.size(), owned = d.ownedElements.size();
  const std::vector<int>& position = RatesElementPositions(rn);
  if (position.empty() || rates.picSpeciesSource.size() < ns || rates.picEnergySource.size() < ns ||
      rates.picMomentumSource.size() < ns || pic.moments.density.size() < ns + 1 ||
      pic.moments.density[ns].size() != owned)
    return;  // no moments of this population yet: nothing to scale against
  const auto me = static_cast<std::size_t>(kMyRank);
  // Reads an owned element's value from this rank's own slot. An element without a position, or a
  // vector too short to hold it, counts as a source of 0.
  const auto own = [&](const parvector<double>& v, std::size_t k) {
    const int p = position[static_cast<std::size_t>(d.ownedElements[k])];
    return p < 0 || me >= v.slots.size() || static_cast<std::size_t>(p) >= v.slots[me].size()
               ? 0.0
               : v.slots[me][static_cast<std::size_t>(p)];
  };
  CreationContext c = ContextOf(rn, draws);
  RateSourceTables t;
  std::vector<char> barred(owned, 0);
  for (std::size_t e = 0; e < ns; ++e) {
    // The tables are reused from one species to the next, so they are reset here; openArea is
    // emptied as well, or a species without open faces would inherit the previous one's areas.
    t.density.assign(owned, 0.0);
    t.energy.assign(owned, 0.0);
    for (auto& v : t.momentum) v.assign(owned, 0.0);
    t.openArea.clear();
    for (std::size_t k = 0; k < owned; ++k) {
      t.density[k] = own(rates.picSpeciesSource[e], k);
      t.energy[k] = own(rates.picEnergySource[e], k);
      for (std::size_t a = 0; a < 3; ++a) t.momentum[a][k] = own(rates.picMomentumSource[e][a], k);
      // A negative body becomes a huge unsigned number, fails the size test that follows and so
      // leaves the element unbarred.
      const auto body = static_cast<std::size_t>(d.BodyOf(d.ownedElements[k]));
      barred[k] = body < pic.excluded.size() && e < pic.excluded[body].size() && pic.excluded[body][e];
    }
    // Runs after the loop has filled the tables, since OpenSurfaceSinks is handed them together
    // with the open areas.
    if (e < pic.openFaces.size() && pic.openFaces[e].on) {
      pic.openFaces[e].Areas(rn.boundaryAreas, t.openArea);
      OpenSurfaceSinks(d, pic.moments, rn.elementVolumes, static_cast<int>(e), pic.model.particles[e].mass, t);
    }
    RateSourceSpecies sp;
    sp.env = static_cast<int>(e);
    sp.particle = pic.model.particles[e];
    sp.kT = pic.model.species[e].TempFunc(rn.femAll.time) * keDurava;
    sp.particleScatter = rn.picParticleScatter;
    sp.pass = pic.passNumber;
    const RateSourceTotals added =
        ApplyRateSources(c, pic.moments, rn.elementVolumes, barred, sp, t, dt);
    // Running sums over species and calls, kept per rank.
    pic.rateAddedMass += added.mass;
    pic.rateAddedEnergy += added.energy;
  }
}

}  // namespace tarrow
