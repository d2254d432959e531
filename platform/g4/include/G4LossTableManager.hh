// The energy-loss table manager: here the owner of the atomic
// de-excitation object.
#pragma once

#include "globals.hh"

class G4VAtomDeexcitation;

class G4LossTableManager {
 public:
  static G4LossTableManager* Instance();
  ~G4LossTableManager();
  G4LossTableManager(const G4LossTableManager&) = delete;
  G4LossTableManager& operator=(const G4LossTableManager&) = delete;

  // Takes ownership; a previous, different object is deleted.
  void SetAtomDeexcitation(G4VAtomDeexcitation* p);
  G4VAtomDeexcitation* AtomDeexcitation() const { return atomDeexcitation; }
  void SetVerbose(G4int val) { verbose = val; }
  G4int GetVerbose() const { return verbose; }

 private:
  G4LossTableManager() = default;
  G4VAtomDeexcitation* atomDeexcitation = nullptr;
  G4int verbose = 1;
};
