#include "plasma/PICStepBinding.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/Conservation.h"
#include "plasma/Migration.h"
#include "plasma/MoverPass.h"
#include "plasma/NodeGroups.h"
#include "plasma/PIC.h"
#include "plasma/PICDrawsBinding.h"
#include "plasma/PICFieldBinding.h"
#include "plasma/PICMomentBinding.h"
#include "plasma/PICPassFieldBinding.h"
#include "plasma/PicConstants.h"
#include "plasma/PICPostStepBinding.h"
#include "plasma/PICSourceBinding.h"
#include "plasma/PICSheathBinding.h"
#include "plasma/PICResultsBinding.h"
#include "plasma/Population.h"
#include "plasma/RatesBinding.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kRule = "*************************************";

// Adds the seconds since `from` to `timer` and restarts `from`.
void Lap(double& timer, Clock::time_point& from) {
  const Clock::time_point now = Clock::now();
  timer += std::chrono::duration<double>(now - from).count();
  from = now;
}

template <class T>
void SumOverGroup(T* values, int n, const ReadNew& rn) {
  std::vector<T> in(values, values + n);
  WMPI_Allreduce(in.data(), values, n, WMPI_DOUBLE, WMPI_SUM, rn.comm);
}

// Both totals and the four values of `extra` over the group in one reduction.
std::pair<PlasmaTotals, PlasmaTotals> Summed(const PlasmaTotals& a, const PlasmaTotals& b, std::array<double, 4>& extra,
                                             const ReadNew& rn) {
  std::array<double, 16> v{};
  const std::array<double, 6> va = a.Values(), vb = b.Values();
  std::copy(va.begin(), va.end(), v.begin());
  std::copy(vb.begin(), vb.end(), v.begin() + 6);
  std::copy(extra.begin(), extra.end(), v.begin() + 12);
  SumOverGroup(v.data(), 16, rn);
  std::copy(v.begin() + 12, v.end(), extra.begin());
  return {{v[0], v[1], v[2], v[3], v[4], v[5]}, {v[6], v[7], v[8], v[9], v[10], v[11]}};
}

MoverSwitches SwitchesOf(const ReadNew& rn) {
  MoverSwitches s;
  s.backgroundOn = rn.backgroundField;
  s.ecsim = rn.ecsimModel && !rn.cclfModel;
  s.cclf = rn.cclfModel;
  s.implicitResponseOn = s.ecsim && rn.ecsimBackgroundModel;
  s.standardModelOn = !rn.ecsimModel && !rn.cclfModel;
  s.driftOn = rn.pic.driftOn;
  s.picSource = rn.picSource;
  return s;
}

// The background components of this step, each from its time table when it
// has one.
void BackgroundOfStep(const ReadNew& rn, Vec3& E, Vec3& B) {
  std::array<double, 6> v = rn.backgroundFieldValues;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!rn.backgroundFieldTables[i].empty()) v[i] = ReadNew::InterpolatedData(rn.femAll.time, rn.backgroundFieldTables[i]);
  E = {v[0], v[1], v[2]};
  B = {v[3], v[4], v[5]};
}

// factor |F|^2 V_n over the nodes of the local field F, each element's
// quarter volume at each of its vertices: every element has one particle
// rank, so the sum over the ranks counts every node's control volume once
// whatever the partition.
double NodalEnergyOfElements(const ReadNew& rn, const std::array<std::span<const double>, 3>& F, double factor) {
  const PIC& pic = rn.pic;
  double sum = 0.0;
  for (int e : pic.domain->ownedElements) {
    const auto& row = rn.volumeElements[static_cast<std::size_t>(e)];
    const double quarter = rn.elementVolumes[static_cast<std::size_t>(e)] / 4.0;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const int slot = pic.nodeLinks.localSlot[static_cast<std::size_t>(row[k])];
      if (slot < 0) continue;
      const auto n = static_cast<std::size_t>(slot);
      const double f2 = (F[0][n] * F[0][n] + F[1][n] * F[1][n]) + F[2][n] * F[2][n];
      sum += f2 * factor * quarter;
    }
  }
  return sum;
}

// (eps0 / 2) |E|^2 V_n.
double FieldEnergyOfElements(const ReadNew& rn) {
  const PicNodeArrays& a = rn.pic.nodeArrays;
  return NodalEnergyOfElements(rn, {a.E[0], a.E[1], a.E[2]}, kVacPerm / 2.0);
}

void ConservationCheck(ReadNew& rn) {
  PIC& pic = rn.pic;
  // Of the outside sources only the collision rates' (with the open faces'
  // loss) are tallied; the other two pairs stay zero.
  std::array<double, 4> sums{pic.rateAddedMass, pic.rateAddedEnergy, pic.secondaryMade[0], pic.secondaryMade[1]};
  pic.secondaryMade = {};
  const auto [elements, particles] =
      Summed(TotalsByElements(*pic.domain, pic.moments), TotalsByParticles(pic.store), sums, rn);
  std::ostream& log = *kGCout;
  if (rn.seySurfacesOn) {
    // Five digits whatever format the log was left in.
    std::ostringstream line;
    line << std::scientific << std::setprecision(4) << "PIC secondary emission: impacts " << sums[2] << ", electrons "
         << sums[3] << "\n";
    log << line.str();
  }
  log << ConservationLog(elements, particles);
  log << "External Contributions: Mass and Energy\nDensity Boundary or Data File: 0 0\nFluid Rates: " << sums[0]
      << " " << sums[1] << "\nSpecial Boundaries: 0 0\n";
  PicSheathReturnLog(rn, log);
  log << kRule << "\n";
}

// A line of "energy_tracking.dat" on the control rank; a file that cannot be
// written stops the run.
void AppendTracking(PIC& pic, bool first, const std::string& header, const std::string& line) {
  if (kMyRank != kMPIControl) return;
  std::ofstream f("energy_tracking.dat", std::ios::out | std::ios::app);
  if (first) f << header;
  f << line;
  if (!f) pic.status.Fail("energy_tracking.dat cannot be written");
}

// The leapfrog model's charge check of the last sub-step: the particles'
// charge against the node charges, continuity and Gauss's law for the
// charge that moved (the walls' injections taken out).
void CheckCharge(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.fieldHooks) BrokenInvariant("CheckCharge", "the leapfrog's field hooks are not set up");
  const PicFieldHookState& h = *pic.fieldHooks;
  FemAll& f = rn.femAll;
  const auto own = [](const parvector<double>& v) -> std::span<const double> {
    return v.slots[static_cast<std::size_t>(kMyRank)];
  };
  const std::span<const double> mean = own(rn.nodeVolumes), count = own(rn.nodeFactors);
  std::vector<double> volume(mean.size());
  for (std::size_t i = 0; i < volume.size(); ++i) volume[i] = mean[i] * count[i] / 4.0;
  std::ostringstream bad;
  const ChargeSums c = LeapfrogChargeSums(
      {own(rn.nodeDuravaDensity), own(rn.nodeDuravaDensityOld), h.fluxOwned, own(f.divE), own(f.divEOld), volume,
       h.injectedOwned},
      pic.subStepDt, bad);
  const ParticleStore& s = pic.store;
  double q = 0.0;
  for (int j = 0; j < s.particleCount; ++j)
    if (s.alive[static_cast<std::size_t>(j)]) q += s.durava[static_cast<std::size_t>(j)];
  // Not in the file: the field energy (E and B) and the kinetic energy, so
  // that a growing field shows in the log.
  const double mu0 = 1.0 / (kVacPerm * clightSq);
  std::array<double, 8> t{q, c.grid, c.continuity, c.gauss, c.nodes, FieldEnergyOfElements(rn),
                          NodalEnergyOfElements(rn, {h.B[0], h.B[1], h.B[2]}, 0.5 / mu0),
                          ParticleEnergy(s).kinetic};
  SumOverGroup(t.data(), 8, rn);
  *kConsole << bad.str();
  const double nodes = std::max(t[4], 1.0);
  std::ostream& log = *kGCout;
  log << "\n" << kRule << "\nParticle charge: " << t[0] << "\nNodal grid:      " << t[1] << "\n" << kRule << "\n\n";
  log << "\n" << kRule << "\nZadizi Total " << t[0] << "\n" << kRule << "\n\n";
  std::ostringstream energy;
  energy.setf(std::ios::scientific, std::ios::floatfield);
  energy.precision(9);
  energy << "Leapfrog energy (eV): electric " << t[5] * kEVPerJoule << " magnetic " << t[6] * kEVPerJoule
         << " kinetic " << t[7] * kEVPerJoule << "\n";
  log << energy.str();
  ChargeTracking track{pic.energyFirstCall, pic.energyTally};
  const bool first = track.first;
  const std::string line =
      track.Line(rn.femAll.time, t[0], t[1], std::sqrt(t[2] / nodes), std::sqrt(t[3] / nodes));
  pic.energyFirstCall = false;
  pic.energyTally = track.reference;
  AppendTracking(pic, first, ChargeTracking::Header(), line);
}

// The speed statistics of every step; with a diagnostic the charge check
// (leapfrog model) or the energy balance and their line of
// "energy_tracking.dat".
void CheckStats(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!rn.plasmaDiagnostic) return;
  if (rn.cclfModel) return CheckCharge(rn);
  EnergyBalance b = ParticleEnergy(pic.store);
  std::array<double, 4> totals{b.charge, b.mass, b.kinetic, FieldEnergyOfElements(rn)};
  SumOverGroup(totals.data(), 4, rn);
  b.charge = totals[0], b.mass = totals[1], b.kinetic = totals[2], b.field = totals[3];
  std::ostream& log = *kGCout;
  log << "\n" << kRule << "\nZadizi Total " << b.charge << "\nMass Total " << b.mass << "\n" << kRule << "\n\n";
  EnergyTracking t{pic.energyFirstCall, pic.energyTally};
  const bool first = t.first;
  const std::string line = t.Line(rn.femAll.time, b);
  pic.energyFirstCall = false;
  pic.energyTally = t.reference;
  AppendTracking(pic, first, EnergyTracking::Header(), line);
}

// ECSim without a background field runs the explicit pass, whose deposit
// then also sums the scalar element matrix the implicit field solve reads.
bool ScalarImplicit(const ReadNew& rn, PassFamily family) {
  return family == PassFamily::kExplicit && rn.ecsimModel && !rn.cclfModel;
}

// One sub-step: the reaction and refresh phases, then the pass with its
// hooks, each phase on its timer; the moments handed to the field after it.
RunStatus SubStep(ReadNew& rn, const StepFrame& frame, const WallRules& walls, const NodalFields& fields,
                  PicDraws& draws) {
  PIC& pic = rn.pic;
  PicDomain& d = *pic.domain;
  ParticleStore& s = pic.store;
  PicNodeArrays& a = pic.nodeArrays;
  const double dt = frame.subStepDt;
  const std::size_t ns = pic.model.species.size();
  Clock::time_point t = Clock::now();

  // The loading's moments reach the root's tables only through a pass: the
  // run's first collision phase (and the conductivity after it) would see no
  // particle at all.
  if (pic.passNumber == 0) PicMomentsToField(rn);
  // The collision phase runs with the rate files; its problems stop the run
  // through the rates' status.
  if (rn.importFluidRates) RatesCollisionPhase(rn);
  PicRateSources(rn, dt, draws);
  PicSecondaryEmission(rn, draws);
  Lap(treaction, t);

  const RefreshReport rep = SimpleReFresh(d, s, *draws.source, pic.model, pic.moments, rn.femAll.time,
                                          pic.picStep, pic.refresh);
  if (rep.sizingError) *kConsole << "sizing error in particle recombination " << std::endl;
  if (static_cast<int>(s.capacity() / 2) < s.particleCount) s.SizeAgain(static_cast<std::size_t>(s.particleCount));
  if (!rep.repopulated) PicDensitySurfaces(rn, draws);
  Lap(trefresh, t);

  const MoverFlags flags = PassFor(SwitchesOf(rn));
  // Below the smallest drift the drift is off from the next sub-step on.
  const Drift drift(pic.driftVelocity);
  const bool driftStops = pic.driftOn && drift.u2 < kDriftMinSpeed2;

  PassView view{d,      rn.subTetLists,
                {pic.nodeLinks.localSlot, a.controlVolume, a.density, {a.current[0], a.current[1], a.current[2]}, {}},
                fields, walls,
                pic.cosineTable, *draws.source, pic.wallCharge};
  view.passNumber = pic.passNumber++;
  if (!pic.nodeGroups) pic.nodeGroups = std::make_shared<NodeGroups>();
  view.groups = pic.nodeGroups.get();
  if (!pic.densitySurfaces.bound.empty()) view.densityBound = &pic.densitySurfaces.bound;
  SpeedStats stats{pic.envPushCount, pic.envMaxSpeed, pic.envMinSpeed, pic.envSumSpeed};
  if (stats.pushCount.size() != ns) stats.Reset(ns);
  RunStatus field;
  PassHooks hooks;
  hooks.migrate = [&] {
    Lap(tprop, t);
    PicSheathStep(rn, dt, *draws.source, stats.pushCount);
    Lap(tsheath, t);
    MigrateParticles(d, s, static_cast<int>(ns), rn.comm);
    Lap(tpart, t);
    ElementUpdate(d, s, pic.model.maxwellMean, true, pic.moments, MomentTables::kReplace);
    Lap(telupdate, t);
  };
  // The implicit and electromagnetic passes deposit into the hooks' own
  // arrays and solve through their own field steps (set up in PicUpdateNew).
  const PassFamily family = FamilyOf(flags);
  if (family != PassFamily::kExplicit) view.field = &pic.fieldHooks->view;
  const bool scalarImplicit = ScalarImplicit(rn, family);
  if (scalarImplicit) view.deposit.elementMatrix = pic.fieldHooks->couplings;
  hooks.fieldStep = [&] {
    Lap(tscattercharge, t);
    if (family == PassFamily::kImplicit) field = PicImplicitFieldStep(rn, dt);
    else if (family == PassFamily::kElectromagnetic) field = PicLeapfrogFieldStep(rn, dt);
    else if (scalarImplicit) field = PicScalarImplicitFieldStep(rn, dt);
    else field = PicFieldStep(rn, dt);
    Lap(treflect, t);
  };
  if (family == PassFamily::kElectromagnetic) hooks.faraday = [&] { PicFaraday(rn, dt); };
  hooks.sheath = PicSheathHook(rn, walls, *draws.source, dt);
  hooks.replace = [&](std::size_t j) {
    return Replacement(d, s, j, pic.sourceElements, pic.model, rn.femAll.time, *draws.source);
  };
  // The walls' takings feed the flux and drag results, the escaped count,
  // the secondary-emission impacts and the surface model's hits.
  hooks.absorbed = [&](std::size_t j) { PicWallAbsorbed(rn, j, dt); };
  RunStatus pass = RunPass(flags, view, s, dt, &drift, stats, hooks);
  PicJoinImpacts(rn);
  Lap(tfieldupdates, t);
  pic.envPushCount = std::move(stats.pushCount);
  pic.envMaxSpeed = std::move(stats.maxSpeed);
  pic.envMinSpeed = std::move(stats.minSpeed);
  pic.envSumSpeed = std::move(stats.sumSpeed);
  if (driftStops) pic.driftOn = false;
  pass.Take(field);
  if (!pass.ok()) return pass;
  PicMomentsToField(rn);
  return {};
}

}  // namespace

WallRules PicWallRules(const ReadNew& rn, std::size_t species) {
  WallRules w;
  const std::size_t bodies = rn.picBodyValues.size();
  w.bodyLoss.assign(bodies, std::vector<double>(species, 1.0));
  w.bodyReplace.assign(bodies, 0);
  w.bodyBarrier.assign(bodies, std::vector<char>(species, 0));
  for (std::size_t b = 0; b < bodies; ++b) {
    for (std::size_t j = 0; j < species && j < rn.picBodyValues[b].size(); ++j) w.bodyLoss[b][j] = rn.picBodyValues[b][j];
    w.bodyReplace[b] = b < rn.picBodyModes.size() && rn.picBodyModes[b] == 1;
    if (b < rn.picBodySpecialMask.size())
      for (std::size_t j = 0; j < species && j < rn.picBodySpecialMask[b].size(); ++j)
        w.bodyBarrier[b][j] = rn.picBodySpecialMask[b][j] != 0;
  }
  if (rn.lossSurfacesOn) {
    w.surfaceLoss.assign(species, {});
    for (std::size_t j = 0; j < species && j < rn.lossSurfaces.size(); ++j)
      for (const auto& [boundary, p] : rn.lossSurfaces[j]) {
        if (boundary < 0) continue;
        auto& row = w.surfaceLoss[j];
        if (row.size() <= static_cast<std::size_t>(boundary)) row.resize(static_cast<std::size_t>(boundary) + 1, -1.0);
        row[static_cast<std::size_t>(boundary)] = p;
      }
  }
  w.diffuseOn = rn.diffuse;
  w.diffuseAzimuthal = rn.diffuseAzimuthal;
  w.diffuseProbability = rn.diffuseCoefficient;
  w.particlePIC = rn.particlePIC;
  w.surfaceTaken = rn.pic.surfaceTakenFaces;
  return w;
}

RunStatus PicUpdateNew(ReadNew& rn, double dt) {
  if (kFEMComm == WMPI_COMM_NULL) return {};
  PIC& pic = rn.pic;
  if (!pic.status.ok()) return pic.status;
  if (!pic.domain) BrokenInvariant("PicUpdateNew", "the particle step runs before the initial population");
  const PicDomain& d = *pic.domain;
  const std::size_t ns = pic.model.species.size();
  if (rn.subTetLists.size() != d.ownedElements.size()) rn.TE4Divisions();
  if (!pic.nodeLinksBuilt) PicNodeArraysFor(rn);
  // Once per initial population: a new set-up would restart the
  // electromagnetic pass's first deposit.
  if (!pic.fieldHooks) {
    const PassFamily family = FamilyOf(PassFor(SwitchesOf(rn)));
    if (family == PassFamily::kImplicit) PicImplicitSetUp(rn);
    else if (family == PassFamily::kElectromagnetic) PicLeapfrogSetUp(rn);
    else if (ScalarImplicit(rn, family)) PicScalarImplicitSetUp(rn);
  }
  if (pic.wallCharge.size() != rn.volumeElements.size()) pic.wallCharge.assign(rn.volumeElements.size(), 0.0);
  // The first step's count follows the loaded particles: no pass measured yet.
  if (pic.envMaxSpeed.size() != ns) {
    SpeedStats loaded;
    MeasureSpeeds(pic.store, ns, loaded);
    pic.envPushCount = loaded.pushCount, pic.envMaxSpeed = loaded.maxSpeed;
    pic.envMinSpeed = loaded.minSpeed, pic.envSumSpeed = loaded.sumSpeed;
  }
  std::vector<double> fastest = pic.envMaxSpeed;
  if (!fastest.empty())
    WMPI_Allreduce(pic.envMaxSpeed.data(), fastest.data(), static_cast<int>(ns), WMPI_DOUBLE, WMPI_MAX, rn.comm);
  double g = 0.0;
  for (double v : fastest) g = std::max(g, v);

  const WallRules walls = PicWallRules(rn, ns);
  Vec3 bgE{}, bgB{};
  if (rn.backgroundField) BackgroundOfStep(rn, bgE, bgB);
  // Only the standard model kicks explicitly; the implicit and leapfrog kicks keep |v|.
  if (rn.backgroundField && !pic.kickNoted && SwitchesOf(rn).standardModelOn) {
    *kGCout << "PIC: the background v x B kick is explicit and first order: each sub-step scales |v| by "
               "sqrt(1 + (q dt B / m)^2) (kept as made)\n";
    pic.kickNoted = true;
  }
  const PicNodeArrays& a = pic.nodeArrays;
  const NodalFields fields{pic.nodeLinks.localSlot, {a.E[0], a.E[1], a.E[2]}, {a.Eold[0], a.Eold[1], a.Eold[2]}, 0.5,
                           bgE, bgB};
  PicDraws draws(rn);
  // What the kinetic surfaces handed over since the last step.
  if (rn.kineticSurfaces) PicChemistrySources(rn, draws);
  if (rn.picEmissionSurfaces) PicEmissionSources(rn, dt, draws);
  // Only CCLF keeps the Ampere half's E: its leapfrog needs the light limit.
  const SubStepRule rule{rn.picMaxIterations, rn.picFixedDt, rn.picFixedDtValue, pic.minEdgeLength,
                         rn.cclfModel ? LightLimit(pic.minEdgeLength) : 0.0};
  const double tOld = rn.femAll.time;
  StepFrame frame{pic.stepCount, pic.subStepCount, pic.subStepDt, pic.lastSubStep, pic.subStepTotal};
  RunStatus s = RunParticleStep(dt, g, rule, pic.envMaxSpeed, pic.envMinSpeed, frame, *kGCout,
                                [&] { return SubStep(rn, frame, walls, fields, draws); });
  pic.stepCount = frame.stepCount, pic.subStepCount = frame.subStepCount, pic.subStepDt = frame.subStepDt;
  pic.lastSubStep = frame.lastSubStep, pic.subStepTotal = frame.subStepTotal;
  ++pic.picStep;
  if (s.ok()) {
    ConservationCheck(rn);
    PicJoinSurfaceHits(rn, dt);
    if (rn.surfaceChargingOn) rn.femAll.time = tOld + dt;
    PicResultsStep(rn);
    PicEedfStep(rn);
    PicSummaryRows(rn);
    CheckStats(rn);
  }
  pic.status.Take(s);
  return pic.status;
}

}  // namespace tarrow
