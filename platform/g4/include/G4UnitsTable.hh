// The table of named units and their categories ("Length", "Energy", ...).
#pragma once

#include <vector>

#include "globals.hh"

class G4UnitDefinition {
 public:
  G4UnitDefinition(const G4String& name, const G4String& symbol, const G4String& category, G4double value);
  const G4String& GetName() const { return fName; }
  const G4String& GetSymbol() const { return fSymbol; }
  G4double GetValue() const { return fValue; }
  const G4String& GetCategory() const { return fCategory; }

  // By name or symbol; 0 (with a warning) for an unknown unit.
  static G4double GetValueOf(const G4String& string);
  static G4String GetCategory(const G4String& string);
  static G4bool IsUnitDefined(const G4String& string);
  static const std::vector<G4UnitDefinition>& GetUnitsTable();
  static void BuildUnitsTable();

 private:
  G4String fName;
  G4String fSymbol;
  G4String fCategory;
  G4double fValue;
};
