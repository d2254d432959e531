// Registers processes with a particle's process manager at the orderings
// that the toolkit's ordering table gives their type and sub-type.
#pragma once

#include <vector>

#include "G4ProcessType.hh"
#include "globals.hh"

class G4VProcess;
class G4ParticleDefinition;

class G4PhysicsListHelper {
 public:
  static G4PhysicsListHelper* GetPhysicsListHelper();
  G4PhysicsListHelper(const G4PhysicsListHelper&) = delete;
  G4PhysicsListHelper& operator=(const G4PhysicsListHelper&) = delete;

  // False (with a warning) for a particle without process manager or a
  // process whose type and sub-type the table does not hold.
  G4bool RegisterProcess(G4VProcess* process, G4ParticleDefinition* particle);
  void AddTransportation();
  void DumpOrdingParameterTable(G4int subType = -1) const;
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

  struct OrderingParameter {
    G4String processTypeName;
    G4int processType;
    G4int processSubType;
    G4int ordering[3];  // at rest, along step, post step; -1 inactive
    G4bool isDuplicable;
  };
  // The entry for a type and sub-type, or null.
  const OrderingParameter* GetOrdingParameter(G4int processType, G4int subType) const;

 private:
  G4PhysicsListHelper();
  std::vector<OrderingParameter> table;
  G4int verboseLevel = 1;
};
