#pragma once

#include <vector>

#include "G4VSolid.hh"

// Every solid made; deleting a solid takes it out.
class G4SolidStore : public std::vector<G4VSolid*> {
 public:
  static G4SolidStore* GetInstance();
  static void Register(G4VSolid* pSolid);
  static void DeRegister(G4VSolid* pSolid);
  // Deletes every solid in the store.
  static void Clean();
  G4VSolid* GetSolid(const G4String& name, G4bool verbose = true, G4bool reverseSearch = false) const;

 private:
  G4SolidStore() = default;
  static G4bool locked;
};
