// Multiple scattering of electrons in the bundled model set against
// published measurements and bounds that hold whatever the model: the
// condensed-history step limit, the fraction of electrons that comes back
// out of thick targets and where the others' charge comes to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "G4Electron.hh"
#include "G4EmParameters.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4ProcessManager.hh"
#include "G4VEnergyLossProcess.hh"
#include "ModelSet.hh"
#include "TestPhysics.h"

namespace {

// Primaries normally onto a slab 10 mm thick (beyond every range here)
// from the vacuum: how many leave the world backwards (a deflection at the
// end of a step onto the face may turn one back in) and the depths below
// the face where the others stop.
struct ThickTargetTally {
  int back = 0;
  std::vector<G4double> stops;
};

ThickTargetTally RunThickTarget(const char* material, G4double energy, int n) {
  const G4double half = 5 * mm;
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, material, half), new g4test::EmList,
                    new g4test::Gun("e-", energy, {0, 0, -500}, {0, 0, 1}));
  ThickTargetTally tally;
  h.steps->hook = [&tally, half](const G4Step* s) {
    const G4Track* t = s->GetTrack();
    if (t->GetTrackID() != 1) return;
    const G4StepPoint* post = s->GetPostStepPoint();
    if (post->GetStepStatus() == fWorldBoundary) {
      if (post->GetMomentumDirection().z() < 0) ++tally.back;
      return;
    }
    if (t->GetTrackStatus() != fAlive && s->GetPreStepPoint()->GetPhysicalVolume()->GetName() == "Slab")
      tally.stops.push_back(post->GetPosition().z() + half);
  };
  h.rm->BeamOn(n);
  return tally;
}

G4VEnergyLossProcess* Ionisation() {
  return dynamic_cast<G4VEnergyLossProcess*>(G4Electron::Electron()->GetProcessManager()->GetProcess("eIoni"));
}

const G4MaterialCutsCouple* SlabCouple() {
  return G4LogicalVolumeStore::GetInstance()->GetVolume("Slab")->GetMaterialCutsCouple();
}

G4double ElectronCsdaRange(const char* material, G4double energy) {
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, material, 5 * mm), new g4test::EmList,
                    new g4test::Gun("e-", energy, {}, {0, 0, 1}));
  return Ionisation()->GetCSDARange(energy, SlabCouple());
}

// The fraction of 1 MeV electrons normally incident on thick aluminium and
// silicon that comes back out: measured near 0.1 (the compilation of
// T. Tabata, R. Ito and S. Okabe, Nucl. Instrum. Methods 94 (1971) 509); the
// band is 0.1 with the measurements' spread and two binomial deviations of
// 2000 electrons (0.007) about it. It needs the single large-angle
// scatterings: Gaussian deflections alone give 0.07 and 0.08, steps over the
// whole residual range 0.006.
TEST(MultipleScattering, ElectronsComeBackOutOfThickTargets) {
  for (const char* material : {"G4_Al", "G4_Si"}) {
    const int n = 2000;
    const ThickTargetTally t = RunThickTarget(material, 1 * MeV, n);
    const G4double eta = static_cast<G4double>(t.back) / n;
    std::printf("%s, 1 MeV: %.4f of %d electrons come back out\n", material, eta, n);
    EXPECT_GT(eta, 0.075) << material;
    EXPECT_LT(eta, 0.125) << material;
    EXPECT_EQ(t.back + static_cast<int>(t.stops.size()), n) << material << ": every primary leaves or stops";
  }
}

struct ChargeDepthCase {
  const char* material;
  G4double energy;    // MeV
  bool csdaReference;  // false: the extrapolated range of Katz and Penfold
};

// Where the charge of 100 keV and 1 MeV electrons comes to rest, as the
// mean depth below the entry face of the primaries that stop inside: paths
// of the CSDA range end no deeper than it (no straggling), detours spread
// the stops, and in Kapton their mean lies between 0.4 and 0.8 of the CSDA
// range. In silicon the empirical extrapolated range, R = 0.412 E^(1.265 -
// 0.0954 ln E) g/cm2 (L. Katz and A. S. Penfold, Rev. Mod. Phys. 24 (1952)
// 28), is only 0.74 and 0.77 of the CSDA range, and the mean is checked
// against that (0.52 and 0.53 of it; 0.38 and 0.40 of the CSDA range). 500
// electrons: the standard error of the mean is 0.008 of the range.
TEST(MultipleScattering, ChargeComesToRestWithinTheRangeSpreadOverIt) {
  const ChargeDepthCase cases[] = {
      {"G4_KAPTON", 0.1, true}, {"G4_KAPTON", 1.0, true}, {"G4_Si", 0.1, false}, {"G4_Si", 1.0, false}};
  for (const ChargeDepthCase& c : cases) {
    SCOPED_TRACE(std::string(c.material) + " " + std::to_string(c.energy) + " MeV");
    const G4double range = ElectronCsdaRange(c.material, c.energy * MeV);
    const ThickTargetTally t = RunThickTarget(c.material, c.energy * MeV, 500);
    ASSERT_GT(t.stops.size(), 400u);
    G4double sum = 0, sum2 = 0, deepest = 0;
    for (const G4double d : t.stops) {
      sum += d;
      sum2 += d * d;
      deepest = std::max(deepest, d);
    }
    const G4double mean = sum / t.stops.size();
    const G4double spread = std::sqrt(std::max(0.0, sum2 / t.stops.size() - mean * mean));
    EXPECT_LE(deepest, range * (1 + 1e-9));
    EXPECT_GT(spread, 0.1 * range) << "the stops are spread, not at one depth";
    const G4double density = G4NistManager::Instance()->FindOrBuildMaterial(c.material)->GetDensity();
    const G4double extrapolated =
        0.412 * std::pow(c.energy, 1.265 - 0.0954 * std::log(c.energy)) * (g / cm2) / density;
    const G4double reference = c.csdaReference ? range : extrapolated;
    std::printf("%s, %g MeV: mean charge depth %.3f of the CSDA range, %.3f of the extrapolated range\n",
                c.material, c.energy, mean / range, mean / extrapolated);
    EXPECT_GT(mean / reference, 0.4);
    EXPECT_LT(mean / reference, 0.8);
  }
}

// Lewis's first moment (H. W. Lewis, Phys. Rev. 78 (1950) 526): in an
// unbounded medium the mean cosine after a path s is exp(-int_0^s ds' /
// lambda1), lambda1 the transport mean free path at the energy left after
// s', so when a CSDA path ends the mean displacement along the first
// direction is int_0^r0 exp(-int_0^s ds' / lambda1) ds. Electrons started
// deep inside silicon, against that integral of the model's own range and
// transport cross section: the core and the single scatterings together
// must turn the paths as the cross section says, whatever the cross
// section (without the single scatterings 100 keV electrons end 60 %
// further along, with an uncapped core 30 % less far). Band: a step
// deflected at its end goes straight on half a step further than a
// continuous path (+2.5 % at 0.05 transport paths per step; 2 % at 100 keV
// and 5 % at 1 MeV here) and three standard errors of 3000 electrons.
TEST(MultipleScattering, MeanDisplacementAlongTheBeamIsLewissFirstMoment) {
  for (const G4double energy : {0.1 * MeV, 1.0 * MeV}) {
    SCOPED_TRACE(std::to_string(energy / MeV) + " MeV");
    g4test::CoutCapture quiet(false);
    g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 5 * mm), new g4test::EmList,
                      new g4test::Gun("e-", energy, {}, {0, 0, 1}));
    G4VEnergyLossProcess* ioni = Ionisation();
    const G4MaterialCutsCouple* couple = SlabCouple();
    const g4standin::MaterialModel& model = g4standin::ModelOf(couple->GetMaterial());
    // Trapezoids over a logarithmic energy grid down to 1/1000 of the
    // energy (the path left below it is a negligible part of the range).
    const int points = 4000;
    const G4double r0 = ioni->GetCSDARange(energy, couple);
    G4double lewis = 0, turned = 0, sPrev = 0, fPrev = 1, kPrev = model.ElectronTransportCrossSection(energy);
    for (int i = 1; i <= points; ++i) {
      const G4double e = energy * std::pow(1e-3, static_cast<double>(i) / points);
      const G4double s = r0 - ioni->GetCSDARange(e, couple);
      const G4double k = model.ElectronTransportCrossSection(e);
      turned += 0.5 * (k + kPrev) * (s - sPrev);
      const G4double f = std::exp(-turned);
      lewis += 0.5 * (f + fPrev) * (s - sPrev);
      sPrev = s, fPrev = f, kPrev = k;
    }
    G4double sum = 0;
    int n = 0;
    h.steps->hook = [&](const G4Step* st) {
      const G4Track* t = st->GetTrack();
      if (t->GetTrackID() != 1 || t->GetTrackStatus() == fAlive) return;
      sum += st->GetPostStepPoint()->GetPosition().z();
      ++n;
    };
    const int primaries = 3000;
    h.rm->BeamOn(primaries);
    ASSERT_EQ(n, primaries);
    const G4double mean = sum / n;
    std::printf("Si, %g MeV: mean displacement %.4f of the CSDA range, Lewis's moment %.4f\n", energy / MeV,
                mean / r0, lewis / r0);
    EXPECT_NEAR(mean / lewis, 1.0, 0.08);
  }
}

struct StepLimitCase {
  const char* material;
  G4double energy;       // MeV
  G4double rangeFactor;  // the electromagnetic parameters' MscRangeFactor
};

// The first electron step into a slab is the condensed-history limit: the
// range factor times the CSDA range, or 0.05 transport mean free paths
// where that is shorter (gold); no step is longer than the limit at its
// own start, nor shorter than 1/1000 of the range on entering (the floor)
// unless it ends the track or the slab. Off without scattering.
TEST(MultipleScattering, LimitsElectronStepsToFractionsOfRangeAndTransportPath) {
  const StepLimitCase cases[] = {{"G4_Si", 1.0, 0.04}, {"G4_Si", 1.0, 0.02}, {"G4_KAPTON", 0.1, 0.04},
                                 {"G4_Au", 1.0, 0.04}};
  for (const StepLimitCase& c : cases) {
    SCOPED_TRACE(std::string(c.material) + " " + std::to_string(c.energy) + " MeV, range factor " +
                 std::to_string(c.rangeFactor));
    G4EmParameters::Instance()->SetMscRangeFactor(c.rangeFactor);
    g4test::CoutCapture quiet(false);
    g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, c.material, 5 * mm), new g4test::EmList,
                      new g4test::Gun("e-", c.energy * MeV, {0, 0, -500}, {0, 0, 1}));
    G4VEnergyLossProcess* ioni = Ionisation();
    const G4MaterialCutsCouple* couple = SlabCouple();
    const g4standin::MaterialModel& model = g4standin::ModelOf(couple->GetMaterial());
    auto limit = [&](G4double e) {
      return std::min(c.rangeFactor * ioni->GetCSDARange(e, couple), 0.05 / model.ElectronTransportCrossSection(e));
    };
    const G4double floor = 1e-3 * ioni->GetCSDARange(c.energy * MeV, couple);
    int inSlab = 0, tooLong = 0, tooShort = 0;
    G4double first = -1;
    h.steps->hook = [&](const G4Step* s) {
      const G4StepPoint* pre = s->GetPreStepPoint();
      if (s->GetTrack()->GetTrackID() != 1 || pre->GetPhysicalVolume()->GetName() != "Slab") return;
      const G4double length = s->GetStepLength();
      if (first < 0) first = length;
      ++inSlab;
      const G4double allowed = std::max(limit(pre->GetKineticEnergy()), floor);
      if (length > allowed * (1 + 1e-3)) ++tooLong;
      const bool ends = s->GetTrack()->GetTrackStatus() != fAlive ||
                        s->GetPostStepPoint()->GetStepStatus() == fGeomBoundary;
      if (!ends && length < floor * (1 - 1e-9)) ++tooShort;
    };
    h.rm->BeamOn(5);
    EXPECT_NEAR(first / limit(c.energy * MeV), 1.0, 1e-3);
    EXPECT_EQ(tooLong, 0);
    EXPECT_EQ(tooShort, 0);
    EXPECT_GT(inSlab, 5 * 20) << "tens of steps per electron";

    // Without scattering the loss process alone sets the step.
    g4standin::SetMultipleScattering(false);
    first = -1;
    h.rm->BeamOn(1);
    g4standin::SetMultipleScattering(true);
    const G4double range = ioni->GetCSDARange(c.energy * MeV, couple);
    EXPECT_NEAR(first, range <= 1 * mm ? range : std::max(0.2 * range, 1 * mm), 1e-9 * range);
    G4EmParameters::Instance()->SetDefaults();
  }
}

}  // namespace
