#include "G4UnitsTable.hh"

#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"

G4UnitDefinition::G4UnitDefinition(const G4String& name, const G4String& symbol, const G4String& category,
                                   G4double value)
    : fName(name), fSymbol(symbol), fCategory(category), fValue(value) {}

const std::vector<G4UnitDefinition>& G4UnitDefinition::GetUnitsTable() {
  static const std::vector<G4UnitDefinition> table = {
      {"parsec", "pc", "Length", parsec}, {"kilometer", "km", "Length", kilometer},
      {"meter", "m", "Length", meter}, {"centimeter", "cm", "Length", centimeter},
      {"millimeter", "mm", "Length", millimeter}, {"micrometer", "um", "Length", micrometer},
      {"nanometer", "nm", "Length", nanometer}, {"angstrom", "Ang", "Length", angstrom},
      {"fermi", "fm", "Length", fermi},
      {"kilometer2", "km2", "Surface", kilometer2}, {"meter2", "m2", "Surface", meter2},
      {"centimeter2", "cm2", "Surface", centimeter2}, {"millimeter2", "mm2", "Surface", millimeter2},
      {"barn", "barn", "Surface", barn}, {"millibarn", "mbarn", "Surface", millibarn},
      {"kilometer3", "km3", "Volume", kilometer3}, {"meter3", "m3", "Volume", meter3},
      {"centimeter3", "cm3", "Volume", centimeter3}, {"millimeter3", "mm3", "Volume", millimeter3},
      {"liter", "L", "Volume", liter},
      {"radian", "rad", "Angle", radian}, {"milliradian", "mrad", "Angle", milliradian},
      {"degree", "deg", "Angle", degree}, {"steradian", "sr", "Solid angle", steradian},
      {"second", "s", "Time", second}, {"millisecond", "ms", "Time", millisecond},
      {"microsecond", "us", "Time", microsecond}, {"nanosecond", "ns", "Time", nanosecond},
      {"picosecond", "ps", "Time", picosecond}, {"minute", "min", "Time", minute}, {"hour", "h", "Time", hour},
      {"day", "d", "Time", day}, {"year", "y", "Time", year},
      {"hertz", "Hz", "Frequency", hertz}, {"kilohertz", "kHz", "Frequency", kilohertz},
      {"megahertz", "MHz", "Frequency", megahertz},
      {"eplus", "e+", "Electric charge", eplus}, {"coulomb", "C", "Electric charge", coulomb},
      {"electronvolt", "eV", "Energy", electronvolt}, {"kiloelectronvolt", "keV", "Energy", kiloelectronvolt},
      {"megaelectronvolt", "MeV", "Energy", megaelectronvolt},
      {"gigaelectronvolt", "GeV", "Energy", gigaelectronvolt},
      {"teraelectronvolt", "TeV", "Energy", teraelectronvolt},
      {"petaelectronvolt", "PeV", "Energy", petaelectronvolt}, {"joule", "J", "Energy", joule},
      {"kilogram", "kg", "Mass", kilogram}, {"gram", "g", "Mass", gram}, {"milligram", "mg", "Mass", milligram},
      {"g/cm3", "g/cm3", "Volumic Mass", g / cm3}, {"mg/cm3", "mg/cm3", "Volumic Mass", mg / cm3},
      {"kg/m3", "kg/m3", "Volumic Mass", kg / m3},
      {"watt", "W", "Power", watt}, {"newton", "N", "Force", newton},
      {"pascal", "Pa", "Pressure", hep_pascal}, {"bar", "bar", "Pressure", bar},
      {"atmosphere", "atm", "Pressure", atmosphere},
      {"ampere", "A", "Electric current", ampere}, {"milliampere", "mA", "Electric current", milliampere},
      {"microampere", "muA", "Electric current", microampere},
      {"nanoampere", "nA", "Electric current", nanoampere},
      {"megavolt", "MV", "Electric potential", megavolt}, {"kilovolt", "kV", "Electric potential", kilovolt},
      {"volt", "V", "Electric potential", volt},
      {"volt/m", "V/m", "Electric field", volt / m}, {"kilovolt/m", "kV/m", "Electric field", kilovolt / m},
      {"megavolt/m", "MV/m", "Electric field", megavolt / m},
      {"weber", "Wb", "Magnetic flux", weber}, {"tesla", "T", "Magnetic flux density", tesla},
      {"kilogauss", "kG", "Magnetic flux density", kilogauss}, {"gauss", "G", "Magnetic flux density", gauss},
      {"kelvin", "K", "Temperature", kelvin}, {"mole", "mol", "Amount of substance", mole},
      {"g/mole", "g/mole", "Molar mass", g / mole},
      {"becquerel", "Bq", "Activity", becquerel}, {"curie", "Ci", "Activity", curie},
      {"gray", "Gy", "Dose", gray}, {"milligray", "milliGy", "Dose", milligray},
      {"microgray", "microGy", "Dose", microgray}};
  return table;
}

void G4UnitDefinition::BuildUnitsTable() { GetUnitsTable(); }

namespace {
const G4UnitDefinition* Find(const G4String& s) {
  for (const auto& u : G4UnitDefinition::GetUnitsTable())
    if (u.GetName() == s || u.GetSymbol() == s) return &u;
  return nullptr;
}
}  // namespace

G4bool G4UnitDefinition::IsUnitDefined(const G4String& s) { return Find(s) != nullptr; }

G4double G4UnitDefinition::GetValueOf(const G4String& s) {
  if (const auto* u = Find(s)) return u->GetValue();
  G4cerr << " G4UnitDefinition::GetValueOf : unit <" << s << "> does not exist in the units table." << G4endl;
  return 0.;
}

G4String G4UnitDefinition::GetCategory(const G4String& s) {
  if (const auto* u = Find(s)) return u->GetCategory();
  return "None";
}
