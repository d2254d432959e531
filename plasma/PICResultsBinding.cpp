#include "plasma/PICResultsBinding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "linalg/ExchangeMany.h"
#include "plasma/ChemistryHooks.h"
#include "plasma/PIC.h"
#include "plasma/PICSheathBinding.h"
#include "plasma/WallTallies.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

bool IsControl() { return kMyRank == kMPIControl; }

PicResultSwitches SwitchesOf(const ReadNew& rn) {
  PicResultSwitches on;
  on.flux = rn.picFlux;
  on.drag = rn.picDrag;
  on.sheath = rn.picSheathModel;
  on.cycles = rn.fluidCycles && !rn.fluidEnabled;  // else the fluid model owns the cycle file
  on.hdf5Serial = rn.hdf5Serial;
  on.hdf5PerRank = rn.hdf5Parallel;
  on.elmerOut = kElmerOut;
  on.interval = std::max(rn.picDragInterval, 1);
  return on;
}

std::vector<char> ElectronSpecies(const PIC& pic) {
  std::vector<char> e;
  for (const SMAX& s : pic.picSpecies) e.push_back(s.species == 1);
  return e;
}

// The view over the root's members; `electrons` and `sheathNodes` live with the caller.
PicResultView ViewOf(ReadNew& rn, const std::vector<char>& electrons, const std::vector<char>& sheathNodes) {
  PIC& pic = rn.pic;
  PicResultView v;
  v.species = static_cast<int>(pic.model.species.size());
  v.time = rn.femAll.time;
  v.elmerOut = kElmerOut;
  v.deflate = rn.hdf5DeflateLevel;
  v.resultDir = rn.resultDir;
  v.worldRank = kMyRank;
  v.hdf5FileMade = &rn.hdf5FileMade;
  v.hdf5RankFileMade = &rn.hdf5RankFileMade;
  v.coords = &rn.meshNodeCoords;
  v.volumeElements = &rn.volumeElements;
  v.boundaryElements = &rn.boundaryElements;
  v.localNodes = rn.localNodes;
  v.localNodeSlots = rn.localNodeSlots;
  parvector<double>* sheath[11] = {&rn.sheathPotential,        &rn.sheathMomentumFlux[0], &rn.sheathMomentumFlux[1],
                                   &rn.sheathMomentumFlux[2],  &rn.sheathMomentumFlux[3], &rn.sheathMomentumFlux[4],
                                   &rn.sheathMomentumFlux[5],  &rn.sheathDebye,     &rn.sheathBulk,
                                   &rn.sheathVelocity,         &rn.sheathRadius};
  for (std::size_t k = 0; k < 11; ++k) v.sheath[k] = {&sheath[k]->fullValues, &sheath[k]->slots};
  v.sheathNode = sheathNodes;
  v.fluxTally = &pic.tallies.fluxTally;
  v.subStepCount = std::max(pic.subStepCount, 1);
  v.dragTriangles = &pic.drag.faces;
  v.dragRankCounts = pic.drag.counts;
  v.dragTally = &pic.drag.tally;
  v.store = &pic.store;
  v.electronSpecies = electrons;
  v.stepCounter = pic.picStep;
  v.cyclePotential = {&pic.cyclePotentialSum.fullValues, &pic.cyclePotentialSum.slots};
  for (const auto& d : pic.cycleNodeDensity) v.cycleDensity.push_back({&d.fullValues, &d.slots});
  for (const auto& t : pic.cycleNodeTemperature) v.cycleTemperature.push_back({&t.fullValues, &t.slots});
  v.cycleSamples = pic.cycleSamples;
  return v;
}

// The writers' state agreed over the field ranks: a failure on any rank
// stops the run on all of them.
void Agree(ReadNew& rn) {
  PicResults& w = rn.pic.results;
  double mine = w.failed() ? 1.0 : 0.0, any = 0.0;
  WMPI_Allreduce(&mine, &any, 1, WMPI_DOUBLE, WMPI_MAX, kFEMComm);
  if (any == 0.0) return;
  const std::string why = w.failed() ? w.failure() : "a particle result file was not written on another rank";
  if (!w.failed()) w.Fail(why);
  if (!rn.writersFailed) {
    rn.writersFailed = true;
    rn.writerFailure = why;
    *kGCout << why << std::endl;
  }
  rn.pic.status.Fail(why);
}

void SumOverFieldRanks(std::vector<double>& v) {
  if (v.empty()) return;
  std::vector<double> in(v);
  WMPI_Allreduce(in.data(), v.data(), WMPI_Count(v.size(), "PicResultsStep"), WMPI_DOUBLE, WMPI_SUM, kFEMComm);
}

double TriangleArea(const ReadNew& rn, const std::array<int, 3>& t) {
  const auto& a = rn.meshNodeCoords[static_cast<std::size_t>(t[0])];
  const auto& b = rn.meshNodeCoords[static_cast<std::size_t>(t[1])];
  const auto& c = rn.meshNodeCoords[static_cast<std::size_t>(t[2])];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Per face record of a face towards a barred body, the boundary element on
// it: the flux of the particles such a body takes lands on its nodes.
// The field solver's surface layers grow over a "Surf_I_Durava" face, whose
// row stays at the body it covered while the plasma meets the layers'
// outermost face, over the face's outermost layer nodes: a record there
// names the face's row.
void LayeredFaceBoundaries(const ReadNew& rn, const FaceTables& faces, std::vector<int>& out) {
  if (rn.surfaceTopNode.empty()) return;
  std::map<std::array<int, 3>, int> outer;
  for (std::size_t b = 0; b < rn.boundaryElements.size(); ++b) {
    const auto& be = rn.boundaryElements[b];
    if (be.size() != 4) continue;
    std::array<int, 3> top{};
    bool layered = true;
    for (std::size_t k = 0; k < 3 && layered; ++k) {
      const auto t = rn.surfaceTopNode.find(be[k]);
      layered = t != rn.surfaceTopNode.end();
      if (layered) top[k] = t->second;
    }
    if (!layered) continue;
    std::sort(top.begin(), top.end());
    outer.emplace(top, static_cast<int>(b));
  }
  for (std::size_t r = 0; r < faces.faces.size(); ++r) {
    if (out[r] >= 0 || faces.faces[r].farElement < 0) continue;
    std::array<int, 3> nodes = faces.faces[r].nodes;
    std::sort(nodes.begin(), nodes.end());
    const auto b = outer.find(nodes);
    if (b != outer.end()) out[r] = b->second;
  }
}

std::vector<int> BarredFaceBoundaries(const ReadNew& rn, const PicDomain& d) {
  const auto& faces = d.faces;
  std::vector<int> out(faces.faces.size(), -1);
  std::vector<std::vector<int>> ofElement(rn.volumeElements.size());
  for (std::size_t b = 0; b < rn.boundaryParents.size() && b < rn.boundaryElements.size(); ++b) {
    const int p = rn.boundaryParents[b];
    if (p >= 0 && static_cast<std::size_t>(p) < ofElement.size()) ofElement[static_cast<std::size_t>(p)].push_back(static_cast<int>(b));
  }
  for (std::size_t e = 0; e + 1 < faces.faceStart.size(); ++e)
    for (int r = faces.faceStart[e]; r < faces.faceStart[e + 1]; ++r) {
      const FaceRecord& f = faces.faces[static_cast<std::size_t>(r)];
      if (f.farElement < 0) continue;
      for (int owner : {static_cast<int>(e), f.farElement})
        for (int b : ofElement[static_cast<std::size_t>(owner)]) {
          const auto& be = rn.boundaryElements[static_cast<std::size_t>(b)];
          // The record's three nodes on the element (a quadrilateral's
          // fourth lies on its other record).
          int on = 0;
          for (std::size_t k = 0; k + 1 < be.size(); ++k)
            on += std::find(f.nodes.begin(), f.nodes.end(), be[k]) != f.nodes.end();
          if (on == 3 && out[static_cast<std::size_t>(r)] < 0) out[static_cast<std::size_t>(r)] = b;
        }
    }
  LayeredFaceBoundaries(rn, faces, out);
  return out;
}

std::string Shortest(double x) {
  std::ostringstream os;
  os << x;
  return os.str();
}

bool CyclesOn(const ReadNew& rn) { return rn.fluidCycles && !rn.fluidEnabled; }

// Empties the window sums, shaped on the node layout: S species.
void ResetCycleSums(ReadNew& rn) {
  PIC& pic = rn.pic;
  pic.cycleSamples = 0.0;
  if (rn.layouts.empty()) return;
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const std::size_t S = pic.model.species.size();
  pic.cyclePotentialSum.resize(nodes);
  pic.cycleNodeDensity.resize(S);
  pic.cycleNodeTemperature.resize(S);
  for (std::size_t k = 0; k < S; ++k) {
    pic.cycleNodeDensity[k].resize(nodes);
    pic.cycleNodeTemperature[k].resize(nodes);
  }
}

void AddOwned(parvector<double>& sum, const parvector<double>& v) {
  const auto me = static_cast<std::size_t>(kMyRank);
  if (me >= sum.slots.size() || me >= v.slots.size()) return;
  std::vector<double>& s = sum.slots[me];
  const std::vector<double>& x = v.slots[me];
  const std::size_t n = std::min(s.size(), x.size());
  for (std::size_t i = 0; i < n; ++i) s[i] += x[i];
}

// The sums in the writers' order: potential, then per species density, temperature.
std::vector<parvector<double>*> CycleSums(PIC& pic) {
  std::vector<parvector<double>*> all{&pic.cyclePotentialSum};
  for (std::size_t k = 0; k < pic.cycleNodeDensity.size(); ++k) {
    all.push_back(&pic.cycleNodeDensity[k]);
    all.push_back(&pic.cycleNodeTemperature[k]);
  }
  return all;
}

// The window's sums onto the control rank's whole-mesh copies in one packed
// reduce, and (per-rank files) their ghost copies refreshed. Collective.
void FlushforCycle(ReadNew& rn) {
  const std::vector<parvector<double>*> sums = CycleSums(rn.pic);
  if (rn.hdf5Parallel) {
    SendRecvMany(rn, sums);
    return;
  }
  const std::size_t N = rn.meshNodeCoords.size(), me = static_cast<std::size_t>(kMyRank);
  std::vector<double> packed(N * sums.size(), 0.0);
  if (me < rn.rankNodes.size())
    for (std::size_t q = 0; q < sums.size(); ++q) {
      if (me >= sums[q]->slots.size()) continue;
      const std::vector<int>& owned = rn.rankNodes[me];
      const std::vector<double>& own = sums[q]->slots[me];
      for (std::size_t p = 0; p < std::min(owned.size(), own.size()); ++p)
        if (owned[p] >= 0 && static_cast<std::size_t>(owned[p]) < N) packed[q * N + static_cast<std::size_t>(owned[p])] = own[p];
    }
  const bool control = IsControl();
  std::vector<double> whole(control ? packed.size() : 0);
  WMPI_Reduce(packed.data(), control ? whole.data() : nullptr, WMPI_Count(packed.size(), "FlushforCycle"), WMPI_DOUBLE,
              WMPI_SUM, kMPIControl, kFEMComm);
  if (!control) return;
  for (std::size_t q = 0; q < sums.size(); ++q)
    sums[q]->fullValues.assign(whole.begin() + static_cast<std::ptrdiff_t>(q * N),
                               whole.begin() + static_cast<std::ptrdiff_t>((q + 1) * N));
}

// After the step's moments: the window grows by the step's node values and,
// once the field time has run a period past the window's start, is written
// and reopened at the period's next multiple.
void PicCycleStep(ReadNew& rn) {
  PIC& pic = rn.pic;
  const std::size_t S = pic.model.species.size();
  if (pic.cycleNodeDensity.size() != S) ResetCycleSums(rn);
  AddOwned(pic.cyclePotentialSum, rn.femAll.potential);
  for (std::size_t k = 0; k < S; ++k) {
    // Entry 0 of the moments is all species together.
    if (k + 1 < rn.particleNodeDensities.size()) AddOwned(pic.cycleNodeDensity[k], rn.particleNodeDensities[k + 1]);
    if (k + 1 < pic.nodeEnergy.size()) AddOwned(pic.cycleNodeTemperature[k], pic.nodeEnergy[k + 1]);
  }
  pic.cycleSamples += 1.0;
  if (!(rn.femAll.time - pic.cycleStart >= rn.fluidCycleTime - 1e-20)) return;
  pic.cycleCount += 1.0;
  FlushforCycle(rn);
  const std::vector<char> electrons = ElectronSpecies(pic), sheath;
  const PicResultView v = ViewOf(rn, electrons, sheath);
  if (rn.hdf5Parallel) pic.results.WriteCycleResultsHDF5(v, true);
  else if (IsControl()) rn.hdf5Serial ? pic.results.WriteCycleResultsHDF5(v, false) : pic.results.WriteCycleResults(v);
  Agree(rn);
  ResetCycleSums(rn);
  pic.cycleStart = rn.fluidCycleTime * pic.cycleCount;
}

}  // namespace

void PicResultsSetUp(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.status.ok() || kFEMComm == WMPI_COMM_NULL) return;
  pic.results = PicResults{};
  pic.escapedParticles = 0.0;
  pic.dragAreas.clear();
  for (const auto& t : pic.drag.faces) pic.dragAreas.push_back(TriangleArea(rn, t));
  // A barrier body's faces carry no boundary element of their own: without
  // this table its hits reach neither the flux, the emission impacts nor the
  // surface model's rows.
  if ((rn.picFlux || pic.wallModel.seyOn || pic.wallModel.surfaceChargingOn) && pic.domain) {
    pic.barredFaceBoundary = BarredFaceBoundaries(rn, *pic.domain);
    pic.wallModel.barredFaceBoundary = pic.barredFaceBoundary;
  }
  // A hit the surface model carries is its charge; "ParticlePIC" keeps the
  // other walls' charge for the field.
  pic.surfaceTakenFaces.clear();
  if (pic.wallModel.surfaceChargingOn && rn.particlePIC && pic.domain)
    pic.surfaceTakenFaces = SurfaceTakenFaces(*pic.domain, pic.wallModel, pic.tallies.surfaceHitCharge.size());
  if (CyclesOn(rn) && !(rn.fluidCycleTime > 0.0 && std::isfinite(rn.fluidCycleTime))) {
    const auto line = rn.keywordLines.find("Fluid Cycle Time");
    pic.results.Fail((line == rn.keywordLines.end() ? std::string("durava.call")
                                                   : "durava.call line " + std::to_string(line->second.number) +
                                                         ": \"" + line->second.text + "\"") +
                    ": \"Fluid Cycles = True\" averages the particles over a \"Fluid Cycle Time\" of " +
                    Shortest(rn.fluidCycleTime) + " s; give a finite window above 0 s");
    Agree(rn);  // the same on every rank: the run stops before the first step
    return;
  }
  pic.cycleStart = 0.0;
  pic.cycleCount = 0.0;
  ResetCycleSums(rn);
}

void PicResultFiles(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.status.ok() || kFEMComm == WMPI_COMM_NULL) return;
  const std::vector<char> electrons = ElectronSpecies(pic), sheath;
  const PicResultView v = ViewOf(rn, electrons, sheath);
  const int cycleFrames = CyclesOn(rn) ? CycleFrames(rn.intervalSteps, rn.intervalDt, rn.fluidCycleTime) : 0;
  pic.results.SetUp(SwitchesOf(rn), v, kElmerTotalTimes, cycleFrames, *kGCout, IsControl());
  if (IsControl()) pic.results.Headers(v, kSElmerTotalTimes);
  Agree(rn);
}

void PicWallAbsorbed(ReadNew& rn, std::size_t j, double dt) {
  PIC& pic = rn.pic;
  pic.escapedParticles += 1.0;
  const std::int64_t step = pic.picStep + 1;  // the step being taken
  const std::int64_t every = std::max(rn.picDragInterval, 1);
  // One evaluation serves the flux results, the secondary-emission impacts
  // and the surface model's hit records.
  if (rn.picFlux || pic.wallModel.seyOn || pic.wallModel.surfaceChargingOn)
    FluxEval(*pic.domain, pic.store, j, dt, step, pic.wallModel, pic.tallies);
  if (!rn.picDrag || step % every != 0 || pic.drag.index.empty() || !(dt > 0.0)) return;
  const ParticleStore& s = pic.store;
  const int e = s.hitElement[j], f = s.hitFace[j];
  if (e < 0 || f < 0) return;
  const int k = pic.drag.Of(pic.domain->faces, e, f);
  if (k < 0 || static_cast<std::size_t>(k) >= pic.dragAreas.size() || !(pic.dragAreas[static_cast<std::size_t>(k)] > 0.0))
    return;
  // The particle's whole momentum goes to the triangle: force per unit area
  // over the sub-step.
  const double scale = s.weight[j] * s.mass[j] / (pic.dragAreas[static_cast<std::size_t>(k)] * dt);
  const double p[3] = {s.vx[j] * scale, s.vy[j] * scale, s.vz[j] * scale};
  const auto species = static_cast<std::size_t>(s.environment[j]) + 1;
  const auto kk = static_cast<std::size_t>(k);
  for (std::size_t c = 0; c < 3; ++c) {
    pic.drag.tally[0][c][kk] += p[c];
    if (species < pic.drag.tally.size()) pic.drag.tally[species][c][kk] += p[c];
  }
}

void PicResultsStep(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (kFEMComm == WMPI_COMM_NULL) return;
  const std::int64_t every = std::max(rn.picDragInterval, 1);
  const bool outputStep = pic.picStep % every == 0;
  if ((rn.picFlux || rn.picDrag) && outputStep) {
    // The rows of the rank's own file are the driver's local nodes, listed
    // at its set-up of the per-rank files.
    const std::vector<char> electrons = ElectronSpecies(pic), sheath;
    const PicResultView v = ViewOf(rn, electrons, sheath);
    PicResults& w = pic.results;
    if (rn.picFlux) {
      for (auto& t : pic.tallies.fluxTally) SumOverFieldRanks(t);
      if (rn.hdf5Parallel) w.PrintFluxHDF5(v, true);
      else if (IsControl()) rn.hdf5Serial ? w.PrintFluxHDF5(v, false) : w.PrintFlux(v);
    }
    if (rn.picDrag) {
      for (auto& xyz : pic.drag.tally)
        for (auto& c : xyz) SumOverFieldRanks(c);
      if (rn.hdf5Parallel) w.PrintDragHDF5(v, true);
      else if (IsControl()) rn.hdf5Serial ? w.PrintDragHDF5(v, false) : w.PrintDrag(v);
    }
    for (auto& t : pic.tallies.fluxTally) std::fill(t.begin(), t.end(), 0.0);
    for (auto& xyz : pic.drag.tally)
      for (auto& c : xyz) std::fill(c.begin(), c.end(), 0.0);
    Agree(rn);
  }
  if (CyclesOn(rn)) PicCycleStep(rn);
  if (rn.picTrackOut && IsControl()) {
    const std::vector<char> electrons = ElectronSpecies(pic), sheath;
    pic.results.SpecialWrite(ViewOf(rn, electrons, sheath), rn.picTrackOutCounts[0], rn.picTrackOutCounts[1]);
  }
  if (rn.picTrackOut) Agree(rn);
}

void PicSurfaceResults(ReadNew& rn, PicResultForm form) {
  if (rn.minimalFileWriting || kFEMComm == WMPI_COMM_NULL) return;
  PIC& pic = rn.pic;
  // Tables the sheath has not shaped yet write zeros (serial) or NaN. The
  // sheath step shapes all of them together.
  const bool shaped = rn.sheathPotential.slots.size() > static_cast<std::size_t>(kMyRank);
  if (shaped && form == PicResultForm::kPerRank) {
    for (auto* s : {&rn.sheathPotential, &rn.sheathDebye, &rn.sheathBulk, &rn.sheathRadius, &rn.sheathVelocity})
      rn.SendRecv(*s);
    for (auto& s : rn.sheathMomentumFlux) rn.SendRecv(s);
  } else if (shaped) {
    PicFlushSheath(rn);
  }
  std::vector<char> nodes(rn.meshNodeCoords.size(), 0);
  for (int g : rn.sheathNodeSet)
    if (g >= 0 && static_cast<std::size_t>(g) < nodes.size()) nodes[static_cast<std::size_t>(g)] = 1;
  const std::vector<char> electrons = ElectronSpecies(pic);
  const PicResultView v = ViewOf(rn, electrons, nodes);
  if (form == PicResultForm::kPerRank) pic.results.WriteSurfaceResultsHDF5(v, true);
  else if (IsControl() && form == PicResultForm::kShared) pic.results.WriteSurfaceResultsHDF5(v, false);
  else if (IsControl()) pic.results.WriteSurfaceResults(v);
  Agree(rn);
}

void PicFinalInfo(ReadNew& rn) {
  if (kFEMComm == WMPI_COMM_NULL) return;
  PIC& pic = rn.pic;
  PyrolanFinish(pic.chemistryCoupled, kMyRank == kMPIControl, ZyketicsCalls(), std::cout);
  double sum = 0.0;
  WMPI_Allreduce(&pic.escapedParticles, &sum, 1, WMPI_DOUBLE, WMPI_SUM, kFEMComm);
  pic.results.FinalInfo(sum, *kGCout);
  Agree(rn);
}

}  // namespace tarrow
