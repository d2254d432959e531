// A material with its production cuts; the run manager gives each logical
// volume the couple of its material at initialisation.
#pragma once

#include "globals.hh"

class G4Material;
class G4ProductionCuts;

class G4MaterialCutsCouple {
 public:
  explicit G4MaterialCutsCouple(const G4Material* material, G4ProductionCuts* cut = nullptr);
  const G4Material* GetMaterial() const { return fMaterial; }
  G4ProductionCuts* GetProductionCuts() const { return fCuts; }
  void SetProductionCuts(G4ProductionCuts* cut) { fCuts = cut; }
  G4int GetIndex() const { return fIndex; }
  void SetIndex(G4int idx) { fIndex = idx; }
  void SetUseFlag(G4bool flg = true) { isUsedInGeometry = flg; }
  G4bool IsUsed() const { return isUsedInGeometry; }
  G4bool IsRecalcNeeded() const { return false; }

 private:
  const G4Material* fMaterial;
  G4ProductionCuts* fCuts;
  G4int fIndex = -1;
  G4bool isUsedInGeometry = false;
};
