// The built-in materials and elements: elements by symbol or Z with natural
// isotopes, and the G4_ materials of the published composition tables.
#pragma once

#include <vector>

#include "G4Element.hh"
#include "G4Material.hh"
#include "globals.hh"

class G4NistManager {
 public:
  static G4NistManager* Instance();

  // nullptr for a name outside the built-in list (a warning when asked).
  G4Material* FindOrBuildMaterial(const G4String& name, G4bool isotopes = true, G4bool warning = false);
  G4Material* FindMaterial(const G4String& name) const { return G4Material::GetMaterial(name, false); }
  G4Element* FindOrBuildElement(const G4String& symb, G4bool isotopes = true);
  G4Element* FindOrBuildElement(G4int Z, G4bool isotopes = true);
  G4double GetAtomicMassAmu(G4int Z) const;
  G4int GetZ(const G4String& symb) const;
  const std::vector<G4String>& GetNistMaterialNames() const { return fNames; }
  void SetVerbose(G4int val) { verbose = val; }

 private:
  G4NistManager();
  std::vector<G4String> fNames;
  G4int verbose = 0;
};
