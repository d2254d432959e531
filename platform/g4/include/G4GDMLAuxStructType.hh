// An auxiliary entry of a GDML file: type, value, unit and optional nested
// entries (owned by the parser that read them).
#pragma once

#include <map>
#include <vector>

#include "globals.hh"

class G4LogicalVolume;

struct G4GDMLAuxStructType {
  G4String type;
  G4String value;
  G4String unit;
  std::vector<G4GDMLAuxStructType>* auxList = nullptr;
};

using G4GDMLAuxListType = std::vector<G4GDMLAuxStructType>;
using G4GDMLAuxMapType = std::map<G4LogicalVolume*, G4GDMLAuxListType>;
