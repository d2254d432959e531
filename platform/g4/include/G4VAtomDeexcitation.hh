// Atomic de-excitation after ionisation: fluorescence, Auger emission and
// PIXE switches. Setters take effect until the corresponding lock is set.
// The bundled layer keeps the switches and makes no de-excitation.
#pragma once

#include "globals.hh"

class G4VAtomDeexcitation {
 public:
  explicit G4VAtomDeexcitation(const G4String& modname = "Deexcitation");
  virtual ~G4VAtomDeexcitation();
  G4VAtomDeexcitation(const G4VAtomDeexcitation&) = delete;
  G4VAtomDeexcitation& operator=(const G4VAtomDeexcitation&) = delete;

  virtual void InitialiseForNewRun() {}
  void InitialiseAtomicDeexcitation();

  void SetFluo(G4bool val);
  G4bool IsFluoActive() const { return flagFluo; }
  void SetAuger(G4bool val);
  G4bool IsAugerActive() const { return flagAuger; }
  void SetAugerCascade(G4bool val) { SetAuger(val); }
  void SetPIXE(G4bool val);
  G4bool IsPIXEActive() const { return flagPIXE; }
  void SetDeexcitationActiveRegion(const G4String&, G4bool, G4bool, G4bool) {}
  const G4String& GetName() const { return name; }
  void SetVerboseLevel(G4int val) { verbose = val; }
  G4int GetVerboseLevel() const { return verbose; }

 protected:
  G4bool isActiveLocked = false;
  G4bool isPIXELocked = false;

 private:
  G4String name;
  G4int verbose = 1;
  G4bool flagFluo = false;
  G4bool flagAuger = false;
  G4bool flagPIXE = false;
};
