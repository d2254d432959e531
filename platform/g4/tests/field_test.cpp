// Charged tracks in fields: the energy gained across a uniform electric
// field equals q times the potential difference, neutral tracks go
// straight, energy is conserved around a closed path, a magnetic field
// bends protons on a circle of radius p/(qB), the field manager's epsilon
// rules, and the energy balance of protons slowing down in a field.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>

#include "G4ChordFinder.hh"
#include "G4DormandPrince745.hh"
#include "G4ElectricField.hh"
#include "G4EqMagElectricField.hh"
#include "G4FieldManager.hh"
#include "G4InterpolationDriver.hh"
#include "G4MagIntegratorDriver.hh"
#include "G4PhysicalConstants.hh"
#include "G4TransportationManager.hh"
#include "ModelSet.hh"
#include "TestPhysics.h"

namespace {

class UniformElectric : public G4ElectricField {
 public:
  explicit UniformElectric(G4ThreeVector e) : e_(e) {}
  void GetFieldValue(const G4double[4], G4double* f) const override {
    f[0] = f[1] = f[2] = 0.0;
    f[3] = e_.x();
    f[4] = e_.y();
    f[5] = e_.z();
  }

 private:
  G4ThreeVector e_;
};

class UniformMagnetic : public G4ElectroMagneticField {
 public:
  explicit UniformMagnetic(G4ThreeVector b) : b_(b) {}
  void GetFieldValue(const G4double[4], G4double* f) const override {
    f[0] = b_.x();
    f[1] = b_.y();
    f[2] = b_.z();
    f[3] = f[4] = f[5] = 0.0;
  }
  G4bool DoesFieldChangeEnergy() const override { return false; }

 private:
  G4ThreeVector b_;
};

// The global field manager's field, set up as the transport's run action
// does it, and taken away again.
class InstalledField {
 public:
  InstalledField(G4ElectroMagneticField* field, bool interpolationDriver, G4double epsilon) : field_(field) {
    equation_ = std::make_unique<G4EqMagElectricField>(field);
    stepper_ = std::make_unique<G4DormandPrince745>(equation_.get(), 8);
    G4VIntegrationDriver* driver = nullptr;  // the chord finder's
    if (interpolationDriver)
      driver = new G4InterpolationDriver<G4DormandPrince745>(0.01 * mm, stepper_.get(),
                                                             stepper_->GetNumberOfVariables(), 0);
    else
      driver = new G4MagInt_Driver(0.01 * mm, stepper_.get(), stepper_->GetNumberOfVariables(), 0);
    chordFinder_ = std::make_unique<G4ChordFinder>(driver);
    G4FieldManager* fm = Manager();
    fm->SetDetectorField(field);
    fm->SetChordFinder(chordFinder_.get());
    fm->SetMinimumEpsilonStep(0.1 * epsilon);
    fm->SetMaximumEpsilonStep(epsilon);
    fm->SetDeltaOneStep(1e-4 * mm);
    fm->SetDeltaIntersection(1e-5 * mm);
    chordFinder_->SetDeltaChord(0.01 * mm);
  }
  ~InstalledField() {
    G4FieldManager* fm = Manager();
    fm->SetDetectorField(nullptr);
    fm->SetChordFinder(nullptr);
    fm->SetMinimumEpsilonStep(5e-5);
    fm->SetMaximumEpsilonStep(1e-3);
    fm->SetDeltaOneStep(0.01 * mm);
    fm->SetDeltaIntersection(0.001 * mm);
  }
  static G4FieldManager* Manager() { return G4TransportationManager::GetTransportationManager()->GetFieldManager(); }

 private:
  std::unique_ptr<G4ElectroMagneticField> field_;
  std::unique_ptr<G4EqMagElectricField> equation_;
  std::unique_ptr<G4DormandPrince745> stepper_;
  std::unique_ptr<G4ChordFinder> chordFinder_;
};

// The chord finder deletes its integration driver, as the toolkit's does:
// whoever also deletes the driver frees it twice.
TEST(ChordFinder, DeletesItsDriver) {
  struct CountedDriver : G4InterpolationDriver<G4DormandPrince745> {
    CountedDriver(G4DormandPrince745* stepper, int* deleted)
        : G4InterpolationDriver<G4DormandPrince745>(0.01 * mm, stepper, stepper->GetNumberOfVariables(), 0),
          deleted_(deleted) {}
    ~CountedDriver() override { ++*deleted_; }
    int* deleted_;
  };
  struct NoField : G4ElectroMagneticField {
    void GetFieldValue(const G4double*, G4double* f) const override { std::fill(f, f + 6, 0.0); }
    G4bool DoesFieldChangeEnergy() const override { return true; }
  } field;
  G4EqMagElectricField equation(&field);
  G4DormandPrince745 stepper(&equation, 8);
  int deleted = 0;
  delete new G4ChordFinder(new CountedDriver(&stepper, &deleted));
  EXPECT_EQ(deleted, 1);
}

// All particles, transportation only.
class TransportList : public G4VUserPhysicsList {
 public:
  void ConstructParticle() override { g4test::ConstructAllParticles(); }
  void ConstructProcess() override { AddTransportation(); }
};

struct Exit {
  G4ThreeVector position;
  G4double kineticEnergy = -1;
};

Exit RunToWorldBoundary(g4test::Harness& h) {
  Exit exit;
  h.steps->hook = [&](const G4Step* s) {
    if (s->GetPostStepPoint()->GetStepStatus() == fWorldBoundary) {
      exit.position = s->GetPostStepPoint()->GetPosition();
      exit.kineticEnergy = s->GetPostStepPoint()->GetKineticEnergy();
    }
  };
  h.rm->BeamOn(1);
  return exit;
}

const G4double kField = 1.0 * megavolt / m;

TEST(Field, ChargedTracksGainChargeTimesPotentialDifference) {
  struct Row {
    const char* particle;
    G4double charge;
    G4double energy;
    G4ThreeVector field;
    bool interpolationDriver;
  };
  const Row rows[] = {
      {"proton", 1, 1 * MeV, {0, 0, kField}, true},     {"proton", 1, 1 * MeV, {0, 0, kField}, false},
      {"alpha", 2, 4 * MeV, {kField, 0, kField}, true}, {"e-", -1, 0.5 * MeV, {0, 0, -kField}, true},
      {"proton", 1, 3 * MeV, {0, 0, -kField}, true},  // decelerated
  };
  for (const Row& row : rows) {
    InstalledField installed(new UniformElectric(row.field), row.interpolationDriver, 1e-6);
    g4test::CoutCapture quiet(false);
    const G4ThreeVector start(0, 0, -500);
    g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m), new TransportList,
                      new g4test::Gun(row.particle, row.energy, start, {0.3, 0, 1}));
    const Exit exit = RunToWorldBoundary(h);
    ASSERT_GE(exit.kineticEnergy, 0) << row.particle;
    const G4double gain = row.charge * eplus * row.field.dot(exit.position - start);
    EXPECT_NEAR(exit.kineticEnergy - row.energy, gain, 1e-5 * std::fabs(gain)) << row.particle;
    // The path bends: the exit is off the straight line.
    const G4ThreeVector straight = G4ThreeVector(0.3, 0, 1).unit();
    EXPECT_GT((exit.position - start).cross(straight).mag(), 1.0) << row.particle;
  }
}

TEST(Field, NeutralTracksAreUnaffected) {
  InstalledField installed(new UniformElectric({kField, 0, kField}), true, 1e-6);
  for (const char* particle : {"neutron", "geantino", "gamma"}) {
    g4test::CoutCapture quiet(false);
    const G4ThreeVector start(0, 0, -500), dir = G4ThreeVector(0.3, 0, 1).unit();
    g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m), new TransportList,
                      new g4test::Gun(particle, 2 * MeV, start, dir));
    const Exit exit = RunToWorldBoundary(h);
    EXPECT_DOUBLE_EQ(exit.kineticEnergy, 2 * MeV) << particle;
    EXPECT_NEAR(exit.position.z(), 1000, 1e-9) << particle;
    EXPECT_NEAR(exit.position.x(), 1500 * dir.x() / dir.z(), 1e-9) << particle;
  }
}

// A proton thrown up against a field that pulls it down crosses the plane
// z = 0 twice, at the same potential: with the same kinetic energy.
TEST(Field, EnergyIsConservedAroundAClosedPath) {
  InstalledField installed(new UniformElectric({0, 0, -kField}), true, 1e-7);
  auto* nist = G4NistManager::Instance();
  G4Material* vacuum = nist->FindOrBuildMaterial("G4_Galactic");
  auto* worldLv = new G4LogicalVolume(new G4Box("World", 1100, 1100, 1100), vacuum, "World");
  auto* halfLv = new G4LogicalVolume(new G4Box("Half", 1000, 1000, 500), vacuum, "Half");
  new G4PVPlacement(nullptr, {0, 0, -500}, halfLv, "Lower", worldLv, false, 0);
  new G4PVPlacement(nullptr, {0, 0, 500}, halfLv, "Upper", worldLv, false, 1);
  auto* world = new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
  g4test::CoutCapture quiet(false);
  g4test::Harness h(world, new TransportList, new g4test::Gun("proton", 0.5 * MeV, {0, 0, -100}, {0.2, 0.1, 1}));
  std::vector<G4double> atPlane;
  h.steps->hook = [&](const G4Step* s) {
    const G4StepPoint* post = s->GetPostStepPoint();
    if (post->GetStepStatus() == fGeomBoundary && std::fabs(post->GetPosition().z()) < 1e-6)
      atPlane.push_back(post->GetKineticEnergy());
  };
  h.rm->BeamOn(1);
  ASSERT_EQ(atPlane.size(), 2u);
  EXPECT_NEAR(atPlane[1] / atPlane[0], 1.0, 1e-6);
  EXPECT_NEAR(atPlane[0], 0.5 * MeV - 100 * mm * kField * eplus, 1e-6 * MeV);
}

// A proton of momentum 89.9377 MeV/c in 1 T turns on a circle of radius
// p / (q B) = 300 mm; it leaves a world 150 mm wide where the circle says.
TEST(Field, MagneticFieldBendsOnTheCyclotronCircle) {
  InstalledField installed(new UniformMagnetic({0, 0, 1 * tesla}), true, 1e-7);
  const G4double p = 0.3 * m * 1 * tesla * c_light * eplus;
  const G4double kinetic = std::sqrt(p * p + proton_mass_c2 * proton_mass_c2) - proton_mass_c2;
  auto* worldLv = new G4LogicalVolume(new G4Box("World", 150, 1000, 1000),
                                      G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"), "World");
  auto* world = new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
  g4test::CoutCapture quiet(false);
  g4test::Harness h(world, new TransportList, new g4test::Gun("proton", kinetic, {}, {1, 0, 0}));
  const Exit exit = RunToWorldBoundary(h);
  EXPECT_NEAR(exit.position.x(), 150, 1e-9);
  EXPECT_NEAR(std::hypot(exit.position.x(), exit.position.y() + 300), 300, 1e-3);
  EXPECT_NEAR(exit.kineticEnergy / kinetic, 1.0, 1e-9);
}

TEST(FieldManager, KeepsEpsilonsThatAreNotAcceptable) {
  G4FieldManager fm;
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  g4test::CoutCapture quiet(false);
  struct Row {
    bool minimum;
    G4double value;
    bool accepted;
  };
  const Row rows[] = {
      {true, 1e-20, false}, {true, -1e-4, false},  {true, 0.0, false},  {true, 1e-4, true},
      {false, 1e-5, false}, {false, 1e-17, false}, {false, 2e-3, true}, {false, 1e-4, true},
  };
  for (const Row& row : rows) {
    const G4double before = row.minimum ? fm.GetMinimumEpsilonStep() : fm.GetMaximumEpsilonStep();
    const G4bool ok = row.minimum ? fm.SetMinimumEpsilonStep(row.value) : fm.SetMaximumEpsilonStep(row.value);
    const G4double after = row.minimum ? fm.GetMinimumEpsilonStep() : fm.GetMaximumEpsilonStep();
    EXPECT_EQ(ok, row.accepted) << row.value;
    EXPECT_EQ(after, row.accepted ? row.value : before) << row.value;
  }
  G4cerr.rdbuf(err);
}

// Protons slowing down in silicon across a strong field: deposits, the
// energy the model drops and what leaves equal the primary energy plus the
// field's work on every charged step.
TEST(Field, SlowingDownAlongCurvedPathsConservesEnergy) {
  const G4ThreeVector field(100 * kField, 0, 0);
  InstalledField installed(new UniformElectric(field), true, 1e-6);
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 1 * mm), new g4test::EmList,
                    new g4test::Gun("proton", 20 * MeV, {0, 0, -500}, {0, 0, 1}));
  G4double deposited = 0, leaving = 0, work = 0;
  h.steps->hook = [&](const G4Step* s) {
    deposited += s->GetTotalEnergyDeposit();
    work += s->GetPreStepPoint()->GetCharge() * field.dot(s->GetDeltaPosition());
    if (s->GetPostStepPoint()->GetStepStatus() == fWorldBoundary) leaving += s->GetPostStepPoint()->GetKineticEnergy();
  };
  h.events->begin = [&](const G4Event*) {
    deposited = leaving = work = 0;
    g4standin::ResetEscapedEnergy();
  };
  int events = 0;
  h.events->end = [&](const G4Event*) {
    ++events;
    EXPECT_NEAR(deposited + leaving + g4standin::EscapedEnergy(), 20 * MeV + work, 1e-5 * MeV);
    EXPECT_GT(deposited, 0.0);
    EXPECT_GT(std::fabs(work), 1 * MeV);
  };
  h.rm->BeamOn(20);
  EXPECT_EQ(events, 20);
}

}  // namespace
