// A physics constructor: a named set of particles and processes that a
// modular physics list builds. Constructors register themselves with the
// constructor registry while they exist.
#pragma once

#include "G4ParticleTable.hh"
#include "globals.hh"

class G4VProcess;

class G4VPhysicsConstructor {
 public:
  explicit G4VPhysicsConstructor(const G4String& = "");
  G4VPhysicsConstructor(const G4String& name, G4int physics_type);
  virtual ~G4VPhysicsConstructor();
  G4VPhysicsConstructor(const G4VPhysicsConstructor&) = delete;
  G4VPhysicsConstructor& operator=(const G4VPhysicsConstructor&) = delete;

  virtual void ConstructParticle() = 0;
  virtual void ConstructProcess() = 0;
  virtual void TerminateWorker() {}

  void SetPhysicsName(const G4String& name = "") { namePhysics = name; }
  const G4String& GetPhysicsName() const { return namePhysics; }
  void SetPhysicsType(G4int val) {
    if (val > 0) typePhysics = val;
  }
  G4int GetPhysicsType() const { return typePhysics; }
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  G4int GetInstanceID() const { return 0; }

 protected:
  G4ParticleTable::G4PTblDicIterator* GetParticleIterator() const;
  // Registers the process for the particle through the physics-list helper.
  G4bool RegisterProcess(G4VProcess* process, G4ParticleDefinition* particle);

  G4int verboseLevel = 0;
  G4String namePhysics = "";
  G4int typePhysics = 0;
  G4ParticleTable* theParticleTable = nullptr;
};
