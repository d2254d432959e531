// Pieces the physics, source, scoring and field tests share: a standard
// electromagnetic list, a world of one material with an optional slab, a
// particle gun, and a run harness that records per-event energy flows.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "G4Box.hh"
#include "G4EmStandardPhysics.hh"
#include "G4Event.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleTable.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4RunManager.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4UserEventAction.hh"
#include "G4UserSteppingAction.hh"
#include "G4VModularPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "Randomize.hh"
#include "TestKernel.h"

namespace g4test {

// Every particle family, as the electromagnetic constructors make them.
inline void ConstructAllParticles() { G4EmStandardPhysics(0).ConstructParticle(); }

class EmList : public G4VModularPhysicsList {
 public:
  EmList() {
    SetVerboseLevel(0);
    RegisterPhysics(new G4EmStandardPhysics(0));
  }
};

// A world box of half size `half` of one material; with slabHalf > 0 a
// slab "Slab" of another material centred at the origin, of half
// thickness slabHalf along z and half size `half` across.
inline G4VPhysicalVolume* SlabWorld(const char* worldMaterial, G4double half, const char* slabMaterial = nullptr,
                                    G4double slabHalf = 0) {
  auto* nist = G4NistManager::Instance();
  auto* worldLv =
      new G4LogicalVolume(new G4Box("World", half, half, half), nist->FindOrBuildMaterial(worldMaterial), "World");
  if (slabMaterial && slabHalf > 0) {
    auto* slabLv =
        new G4LogicalVolume(new G4Box("Slab", half, half, slabHalf), nist->FindOrBuildMaterial(slabMaterial), "Slab");
    new G4PVPlacement(nullptr, {}, slabLv, "Slab", worldLv, false, 0);
  }
  return new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
}

// One particle per event from a point, with an optional weight.
class Gun : public G4VUserPrimaryGeneratorAction {
 public:
  Gun(const char* particle, G4double energy, G4ThreeVector from, G4ThreeVector dir, G4double weight = 1.0)
      : name_(particle), energy_(energy), from_(from), dir_(dir.unit()), weight_(weight) {}
  void GeneratePrimaries(G4Event* event) override {
    // Looked up here: the particles exist once the physics list is registered.
    if (!def_) def_ = G4ParticleTable::GetParticleTable()->FindParticle(name_);
    auto* vertex = new G4PrimaryVertex(from_, 0.);
    vertex->SetWeight(weight_);
    auto* p = new G4PrimaryParticle(def_);
    p->SetKineticEnergy(energy_);
    p->SetMomentumDirection(dir_);
    vertex->SetPrimary(p);
    event->AddPrimaryVertex(vertex);
  }

 private:
  G4String name_;
  G4ParticleDefinition* def_ = nullptr;
  G4double energy_;
  G4ThreeVector from_, dir_;
  G4double weight_;
};

// Calls the hook after every step.
struct StepHook : G4UserSteppingAction {
  std::function<void(const G4Step*)> hook;
  void UserSteppingAction(const G4Step* step) override { hook(step); }
};

struct EventHook : G4UserEventAction {
  std::function<void(const G4Event*)> begin, end;
  void BeginOfEventAction(const G4Event* e) override {
    if (begin) begin(e);
  }
  void EndOfEventAction(const G4Event* e) override {
    if (end) end(e);
  }
};

// A run manager set up with a world, a list and a gun, initialised; deletes
// itself and the geometry when it goes.
class Harness {
 public:
  Harness(G4VPhysicalVolume* world, G4VUserPhysicsList* list, G4VUserPrimaryGeneratorAction* gun, long seed = 12345) {
    CLHEP::HepRandom::setTheSeed(seed);
    rm = new G4RunManager;
    rm->SetUserInitialization(new FixedWorld(world));
    rm->SetUserInitialization(list);
    rm->SetUserAction(gun);
    rm->SetUserAction(steps = new StepHook);
    rm->SetUserAction(events = new EventHook);
    steps->hook = [](const G4Step*) {};
    rm->Initialize();
    CLHEP::HepRandom::setTheSeed(seed);
  }
  ~Harness() {
    delete rm;
    CleanGeometry();
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  G4RunManager* rm;
  StepHook* steps;
  EventHook* events;
};

// Silences G4cout for the scope, or captures it into text.
class CoutCapture {
 public:
  explicit CoutCapture(bool keep = true) : old_(G4cout.rdbuf(keep ? text_.rdbuf() : nullptr)) {}
  ~CoutCapture() { G4cout.rdbuf(old_); }
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

}  // namespace g4test
