// Pieces the layer's tests share: a transportation-only physics list, a
// detector holding a given world, a primary generator of geantinos and a
// geometry reset between tests.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "G4BosonConstructor.hh"
#include "G4Event.hh"
#include "G4Geantino.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4SolidStore.hh"
#include "G4StateManager.hh"
#include "G4ThreeVector.hh"
#include "G4VExceptionHandler.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"

namespace g4test {

// While it lives, a fatal toolkit exception reaches the test as
// std::runtime_error holding its description (the toolkit would abort).
class ThrowingHandler : public G4VExceptionHandler {
 public:
  ~ThrowingHandler() override {
    G4StateManager* sm = G4StateManager::GetStateManager();
    if (sm->GetExceptionHandler() == this) sm->SetExceptionHandler(nullptr);
  }
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity, const char* description) override {
    if (severity == JustWarning) return false;
    throw std::runtime_error(std::string(code) + " issued by " + origin + ": " + description);
  }
};

class TransportOnlyList : public G4VUserPhysicsList {
 public:
  explicit TransportOnlyList(bool* deleted = nullptr) : deleted_(deleted) {}
  ~TransportOnlyList() override {
    if (deleted_) *deleted_ = true;
  }
  void ConstructParticle() override { G4BosonConstructor::ConstructParticle(); }
  void ConstructProcess() override { AddTransportation(); }

 private:
  bool* deleted_;
};

class FixedWorld : public G4VUserDetectorConstruction {
 public:
  explicit FixedWorld(G4VPhysicalVolume* world) : world_(world) {}
  G4VPhysicalVolume* Construct() override { return world_; }

 private:
  G4VPhysicalVolume* world_;
};

// Geantinos from one point, one per direction, in the given order.
class GeantinoGun : public G4VUserPrimaryGeneratorAction {
 public:
  GeantinoGun(G4ThreeVector from, std::vector<G4ThreeVector> directions)
      : from_(from), directions_(std::move(directions)) {}
  void GeneratePrimaries(G4Event* event) override {
    auto* vertex = new G4PrimaryVertex(from_, 0.);
    for (const auto& d : directions_) {
      auto* p = new G4PrimaryParticle(G4Geantino::Definition());
      p->SetMomentumDirection(d);
      p->SetKineticEnergy(1.0);
      vertex->SetPrimary(p);
    }
    event->AddPrimaryVertex(vertex);
  }

 private:
  G4ThreeVector from_;
  std::vector<G4ThreeVector> directions_;
};

inline void CleanGeometry() {
  G4PhysicalVolumeStore::Clean();
  G4LogicalVolumeStore::Clean();
  G4SolidStore::Clean();
}

}  // namespace g4test
