// The published material, element and isotope tables, as compiled in from
// data/materials.txt, and their parsed form.
#pragma once

#include <string>
#include <vector>

namespace g4standin {

const char* MaterialDataText();

struct IsotopeEntry {
  int z;
  int n;
  double abundancePercent;
  double molarMass;  // g/mole; 0 where the table gives none
};

struct MaterialEntry {
  std::string name;
  double density;             // g/cm3
  double meanExcitation;      // eV
  std::vector<std::pair<std::string, double>> massFractions;  // element symbol, fraction
};

struct MaterialData {
  std::vector<std::string> symbols;  // index = Z, 1 ... 92
  std::vector<IsotopeEntry> isotopes;  // in Z order, then N order
  std::vector<MaterialEntry> materials;
};

// Parsed once; a malformed table is a build fault and throws std::logic_error.
const MaterialData& GetMaterialData();

}  // namespace g4standin
