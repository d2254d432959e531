// The transport's modular physics list: every particle family, one
// electromagnetic constructor chosen by name (the command
// "/testem/phys/addPhysics" changes it until the processes are built), the
// hadron-elastic constructor on request, decay, the step limiter and, in
// the non-ionising mode, the screened nuclear recoil.
#pragma once

#include <memory>

#include "G4String.hh"
#include "G4UImessenger.hh"
#include "G4VModularPhysicsList.hh"

class G4UIcmdWithAString;
class G4UIdirectory;
class G4VPhysicsConstructor;
class G4VProcess;
class PhysicsListMessenger;

class PhysicsList : public G4VModularPhysicsList {
 public:
  PhysicsList();
  ~PhysicsList() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
  void AddPhysicsList(const G4String& name);
  void AddDecay();
  void AddStepMax();
  // The non-ionising mode's screened nuclear recoil, one process for every
  // particle it applies to, with atomic de-excitation.
  void AddScreenedNuclearRecoil();

  const G4String& EmName() const { return emName; }
  const G4VPhysicsConstructor* EmConstructor() const { return emConstructor.get(); }
  const G4VPhysicsConstructor* ElasticConstructor() const { return elasticConstructor.get(); }

 private:
  // attach(process manager) for every long-lived particle the process applies to.
  template <class Attach>
  void ForLongLived(G4VProcess& process, Attach attach);

  std::unique_ptr<PhysicsListMessenger> messenger;
  G4String emName;
  std::unique_ptr<G4VPhysicsConstructor> emConstructor;
  std::unique_ptr<G4VPhysicsConstructor> elasticConstructor;
  // The processes exist: a later choice of constructor would change nothing.
  bool built = false;
};

class PhysicsListMessenger : public G4UImessenger {
 public:
  explicit PhysicsListMessenger(PhysicsList* list);
  ~PhysicsListMessenger() override;
  void SetNewValue(G4UIcommand* command, G4String value) override;

 private:
  PhysicsList* fPhysicsList;
  G4UIdirectory* fPhysDir;
  G4UIcmdWithAString* fListCmd;
};
