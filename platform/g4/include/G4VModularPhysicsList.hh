// A physics list assembled from physics constructors: particles from every
// constructor, then transportation and every constructor's processes. The
// list owns its constructors.
#pragma once

#include <vector>

#include "G4VPhysicsConstructor.hh"
#include "G4VUserPhysicsList.hh"

class G4VModularPhysicsList : public virtual G4VUserPhysicsList {
 public:
  G4VModularPhysicsList();
  ~G4VModularPhysicsList() override;

  void ConstructParticle() override;
  void ConstructProcess() override;

  void RegisterPhysics(G4VPhysicsConstructor* physics);
  const G4VPhysicsConstructor* GetPhysics(G4int index) const;
  const G4VPhysicsConstructor* GetPhysics(const G4String& name) const;
  const G4VPhysicsConstructor* GetPhysicsWithType(G4int physics_type) const;
  // Replaces the constructor of the same type (deleting it), or registers.
  void ReplacePhysics(G4VPhysicsConstructor* physics);
  void RemovePhysics(G4VPhysicsConstructor* physics);
  void RemovePhysics(const G4String& name);
  void SetVerboseLevel(G4int value);
  G4int GetVerboseLevel() const { return verboseLevel; }

 protected:
  std::vector<G4VPhysicsConstructor*> physicsVector;
};
