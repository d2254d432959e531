// Isotopes, elements, materials, the built-in tables and the stable-isotope
// abundances.
#include <cmath>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "G4Element.hh"
#include "G4Isotope.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4NistManager.hh"
#include "G4PhysicalConstants.hh"
#include "G4StableIsotopes.hh"
#include "G4SystemOfUnits.hh"
#include "MaterialData.hh"

namespace g4standin {

const MaterialData& GetMaterialData() {
  static const MaterialData data = [] {
    MaterialData d;
    d.symbols.push_back("");
    std::istringstream text(MaterialDataText());
    int lineNo = 0;
    for (std::string line; std::getline(text, line);) {
      ++lineNo;
      std::istringstream is(line);
      std::string key;
      if (!(is >> key) || key[0] == '#') continue;
      if (key == "symbols") {
        for (std::string s; is >> s;) d.symbols.push_back(s);
      } else if (key == "isotope") {
        IsotopeEntry e{};
        if (!(is >> e.z >> e.n >> e.abundancePercent)) throw std::logic_error("materials.txt:" + std::to_string(lineNo));
        if (!(is >> e.molarMass)) e.molarMass = 0;
        d.isotopes.push_back(e);
      } else if (key == "material") {
        MaterialEntry m;
        if (!(is >> m.name >> m.density >> m.meanExcitation)) throw std::logic_error("materials.txt:" + std::to_string(lineNo));
        std::string sym;
        double w = 0;
        while (is >> sym >> w) m.massFractions.emplace_back(sym, w);
        d.materials.push_back(m);
      } else {
        throw std::logic_error("materials.txt:" + std::to_string(lineNo) + ": unknown key " + key);
      }
    }
    return d;
  }();
  return data;
}

}  // namespace g4standin

namespace {

using g4standin::GetMaterialData;

// Isotope entries of Z as [first, last) indices into the table.
std::pair<int, int> IsotopeRange(int Z) {
  const auto& iso = GetMaterialData().isotopes;
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(iso.size()); ++i) {
    if (iso[i].z != Z) continue;
    if (first < 0) first = i;
    last = i + 1;
  }
  return {first, last};
}

const G4String& SymbolOf(int Z) {
  static const G4String none;
  const auto& s = GetMaterialData().symbols;
  return (Z > 0 && Z < static_cast<int>(s.size())) ? static_cast<const G4String&>(s[Z]) : none;
}

}  // namespace

// ------------------------------------------------------------------ isotope

G4Isotope::G4Isotope(const G4String& name, G4int z, G4int n, G4double a, G4int mlevel)
    : fName(name), fZ(z), fN(n), fA(a), fm(mlevel) {
  if (z < 1 || n < z) {
    G4ExceptionDescription ed;
    ed << "Isotope " << name << ": Z = " << z << " with N = " << n << " is not an isotope.";
    G4Exception("G4Isotope::G4Isotope()", "mat001", FatalErrorInArgument, ed);
  }
  if (fA <= 0.0) {
    fA = n * g / mole;
    auto [first, last] = IsotopeRange(z);
    for (int i = first; i >= 0 && i < last; ++i) {
      const auto& e = GetMaterialData().isotopes[i];
      if (e.n == n && e.molarMass > 0) fA = e.molarMass * g / mole;
    }
  }
  fIndexInTable = GetIsotopeTable()->size();
  GetIsotopeTable()->push_back(this);
}

G4Isotope::~G4Isotope() {
  auto* t = GetIsotopeTable();
  if (fIndexInTable < t->size() && (*t)[fIndexInTable] == this) (*t)[fIndexInTable] = nullptr;
}

G4IsotopeTable* G4Isotope::GetIsotopeTable() {
  static G4IsotopeTable* table = new G4IsotopeTable;
  return table;
}

std::size_t G4Isotope::GetNumberOfIsotopes() { return GetIsotopeTable()->size(); }

G4Isotope* G4Isotope::GetIsotope(const G4String& name, G4bool warning) {
  for (auto* i : *GetIsotopeTable())
    if (i && i->GetName() == name) return i;
  if (warning) G4cout << "\n---> warning from G4Isotope::GetIsotope(). The isotope: " << name << " does not exist in the table." << G4endl;
  return nullptr;
}

// ------------------------------------------------------------------ element

G4Element::G4Element(const G4String& name, const G4String& symbol, G4double Zeff, G4double Aeff)
    : fName(name), fSymbol(symbol), fZeff(Zeff), fZ(static_cast<G4int>(Zeff + 0.5)), fAeff(Aeff) {
  if (Zeff < 1.0 || Aeff / (g / mole) < Zeff) {
    G4ExceptionDescription ed;
    ed << "Element " << name << ": Z = " << Zeff << ", A = " << Aeff / (g / mole) << " g/mole is not an element.";
    G4Exception("G4Element::G4Element()", "mat011", FatalErrorInArgument, ed);
  }
  fNeff = fAeff / (g / mole);
  auto [first, last] = IsotopeRange(fZ);
  for (int i = first; i >= 0 && i < last; ++i) {
    const auto& e = GetMaterialData().isotopes[i];
    fIsotopeVector.push_back(new G4Isotope(symbol + std::to_string(e.n), fZ, e.n));
    fRelativeAbundanceVector.push_back(e.abundancePercent * perCent);
  }
  fNaturalAbundance = !fIsotopeVector.empty();
  Register();
}

G4Element::G4Element(const G4String& name, const G4String& symbol, G4int nbIsotopes)
    : fName(name), fSymbol(symbol), fNbOfIsotopesDeclared(nbIsotopes) {
  if (nbIsotopes < 1) {
    G4ExceptionDescription ed;
    ed << "Element " << name << " is declared with " << nbIsotopes << " isotopes.";
    G4Exception("G4Element::G4Element()", "mat012", FatalErrorInArgument, ed);
  }
  Register();
}

void G4Element::Register() {
  fIndexInTable = GetElementTable()->size();
  GetElementTable()->push_back(this);
}

G4Element::~G4Element() {
  auto* t = GetElementTable();
  if (fIndexInTable < t->size() && (*t)[fIndexInTable] == this) (*t)[fIndexInTable] = nullptr;
}

void G4Element::AddIsotope(G4Isotope* isotope, G4double abundance) {
  if (static_cast<G4int>(fIsotopeVector.size()) >= fNbOfIsotopesDeclared || (fZ != 0 && isotope->GetZ() != fZ)) {
    G4ExceptionDescription ed;
    ed << "Element " << fName << ": isotope " << isotope->GetName()
       << " is one more than declared or has another Z.";
    G4Exception("G4Element::AddIsotope()", "mat013", FatalErrorInArgument, ed);
    return;
  }
  fZ = isotope->GetZ();
  fIsotopeVector.push_back(isotope);
  fRelativeAbundanceVector.push_back(abundance);
  if (static_cast<G4int>(fIsotopeVector.size()) == fNbOfIsotopesDeclared) ComputeDerivedQuantities();
}

void G4Element::ComputeDerivedQuantities() {
  G4double sum = 0;
  for (G4double w : fRelativeAbundanceVector) sum += w;
  if (sum <= 0) {
    G4ExceptionDescription ed;
    ed << "Element " << fName << ": the isotope abundances sum to " << sum << ".";
    G4Exception("G4Element::AddIsotope()", "mat014", FatalErrorInArgument, ed);
    return;
  }
  fAeff = 0;
  fNeff = 0;
  for (std::size_t i = 0; i < fIsotopeVector.size(); ++i) {
    fRelativeAbundanceVector[i] /= sum;
    fAeff += fRelativeAbundanceVector[i] * fIsotopeVector[i]->GetA();
    fNeff += fRelativeAbundanceVector[i] * fIsotopeVector[i]->GetN();
  }
  fZeff = fZ;
}

G4ElementTable* G4Element::GetElementTable() {
  static G4ElementTable* table = new G4ElementTable;
  return table;
}

std::size_t G4Element::GetNumberOfElements() { return GetElementTable()->size(); }

G4Element* G4Element::GetElement(const G4String& name, G4bool warning) {
  for (auto* e : *GetElementTable())
    if (e && e->GetName() == name) return e;
  if (warning) G4cout << "\n---> warning from G4Element::GetElement(). The element: " << name << " does not exist in the table." << G4endl;
  return nullptr;
}

std::ostream& operator<<(std::ostream& os, const G4Element* e) {
  os << " Element: " << e->GetName() << " (" << e->GetSymbol() << ")   Z = " << e->GetZ()
     << "   N = " << e->GetN() << "   A = " << e->GetA() / (g / mole) << " g/mole";
  for (std::size_t i = 0; i < e->GetNumberOfIsotopes(); ++i)
    os << "\n         ---> Isotope: " << e->GetIsotope(static_cast<G4int>(i))->GetName()
       << "   abundance: " << e->GetRelativeAbundanceVector()[i] * 100 << " %";
  return os;
}

// ----------------------------------------------------------------- material

G4Material::G4Material(const G4String& name, G4double z, G4double a, G4double density, G4State state, G4double temp,
                       G4double pressure)
    : fName(name), fDensity(density), fState(state), fTemp(temp), fPressure(pressure), fNumberOfComponents(1),
      fIonisation(new G4IonisParamMat) {
  if (density < universe_mean_density) {
    G4ExceptionDescription ed;
    ed << "Material " << name << ": density " << density / (g / cm3) << " g/cm3 is below the universe mean density.";
    G4Exception("G4Material::G4Material()", "mat031", FatalErrorInArgument, ed);
  }
  const G4Element* element = new G4Element(name, name, z, a);
  fAdded = 1;
  FillComponent(element, 1.0);
  ComputeDerivedQuantities();
  Register();
}

G4Material::G4Material(const G4String& name, G4double density, G4int nComponents, G4State state, G4double temp,
                       G4double pressure)
    : fName(name), fDensity(density), fState(state), fTemp(temp), fPressure(pressure),
      fNumberOfComponents(nComponents), fIonisation(new G4IonisParamMat) {
  if (density < universe_mean_density || nComponents < 1) {
    G4ExceptionDescription ed;
    ed << "Material " << name << ": density " << density / (g / cm3) << " g/cm3 with " << nComponents
       << " components is not a material.";
    G4Exception("G4Material::G4Material()", "mat031", FatalErrorInArgument, ed);
  }
  Register();
}

G4Material::~G4Material() {
  delete fIonisation;
  auto* t = GetMaterialTable();
  if (fIndexInTable < t->size() && (*t)[fIndexInTable] == this) (*t)[fIndexInTable] = nullptr;
}

void G4Material::Register() {
  if (fState == kStateUndefined) fState = fDensity > kGasThreshold ? kStateSolid : kStateGas;
  fIndexInTable = GetMaterialTable()->size();
  GetMaterialTable()->push_back(this);
}

void G4Material::FillComponent(const G4Element* element, G4double massFraction) {
  for (std::size_t i = 0; i < fElementVector.size(); ++i) {
    if (fElementVector[i] == element) {
      fMassFractionVector[i] += massFraction;
      return;
    }
  }
  fElementVector.push_back(const_cast<G4Element*>(element));
  fMassFractionVector.push_back(massFraction);
}

void G4Material::AddElementByNumberOfAtoms(const G4Element* element, G4int nAtoms) {
  if (fAdded >= fNumberOfComponents || (fAdded > 0 && !fByAtoms) || nAtoms <= 0) {
    G4ExceptionDescription ed;
    ed << "Material " << fName << ": element " << element->GetName()
       << " cannot be added by number of atoms (components declared " << fNumberOfComponents << ").";
    G4Exception("G4Material::AddElementByNumberOfAtoms()", "mat021", FatalErrorInArgument, ed);
    return;
  }
  fByAtoms = true;
  ++fAdded;
  fElementVector.push_back(const_cast<G4Element*>(element));
  fAtomsVector.push_back(nAtoms);
  fMassFractionVector.push_back(nAtoms * element->GetA());
  if (fAdded == fNumberOfComponents) {
    G4double sum = 0;
    for (G4double w : fMassFractionVector) sum += w;
    for (G4double& w : fMassFractionVector) w /= sum;
    ComputeDerivedQuantities();
  }
}

void G4Material::AddElementByMassFraction(const G4Element* element, G4double fraction) {
  if (fAdded >= fNumberOfComponents || fByAtoms || fraction < 0 || fraction > 1.0 + 1e-9) {
    G4ExceptionDescription ed;
    ed << "Material " << fName << ": element " << element->GetName() << " with mass fraction " << fraction
       << " cannot be added (components declared " << fNumberOfComponents << ").";
    G4Exception("G4Material::AddElementByMassFraction()", "mat022", FatalErrorInArgument, ed);
    return;
  }
  ++fAdded;
  FillComponent(element, fraction);
  if (fAdded == fNumberOfComponents) ComputeDerivedQuantities();
}

void G4Material::AddMaterial(G4Material* material, G4double fraction) {
  if (fAdded >= fNumberOfComponents || fByAtoms || fraction < 0 || fraction > 1.0 + 1e-9) {
    G4ExceptionDescription ed;
    ed << "Material " << fName << ": material " << material->GetName() << " with mass fraction " << fraction
       << " cannot be added (components declared " << fNumberOfComponents << ").";
    G4Exception("G4Material::AddMaterial()", "mat023", FatalErrorInArgument, ed);
    return;
  }
  ++fAdded;
  for (std::size_t i = 0; i < material->GetNumberOfElements(); ++i)
    FillComponent(material->GetElement(static_cast<G4int>(i)), fraction * material->GetFractionVector()[i]);
  if (fAdded == fNumberOfComponents) ComputeDerivedQuantities();
}

void G4Material::ComputeDerivedQuantities() {
  G4double sum = 0;
  for (G4double w : fMassFractionVector) sum += w;
  if (std::fabs(sum - 1.0) > 1e-3) {
    G4ExceptionDescription ed;
    ed << "Material " << fName << ": the mass fractions sum to " << sum << ", not 1.";
    G4Exception("G4Material::ComputeDerivedQuantities()", "mat024", JustWarning, ed);
  }
  fVecNbOfAtomsPerVolume.assign(fElementVector.size(), 0.0);
  fTotNbOfAtomsPerVolume = 0;
  fTotNbOfElectPerVolume = 0;
  for (std::size_t i = 0; i < fElementVector.size(); ++i) {
    const G4double w = fMassFractionVector[i] / sum;
    fMassFractionVector[i] = w;
    fVecNbOfAtomsPerVolume[i] = Avogadro * fDensity * w / fElementVector[i]->GetA();
    fTotNbOfAtomsPerVolume += fVecNbOfAtomsPerVolume[i];
    fTotNbOfElectPerVolume += fVecNbOfAtomsPerVolume[i] * fElementVector[i]->GetZ();
  }
}

G4double G4Material::GetZ() const {
  if (fElementVector.size() != 1) {
    G4ExceptionDescription ed;
    ed << "Material " << fName << " has " << fElementVector.size() << " elements: Z is not defined.";
    G4Exception("G4Material::GetZ()", "mat036", FatalException, ed);
  }
  return fElementVector[0]->GetZ();
}

G4double G4Material::GetA() const {
  if (fElementVector.size() != 1) {
    G4ExceptionDescription ed;
    ed << "Material " << fName << " has " << fElementVector.size() << " elements: A is not defined.";
    G4Exception("G4Material::GetA()", "mat036", FatalException, ed);
  }
  return fElementVector[0]->GetA();
}

G4MaterialTable* G4Material::GetMaterialTable() {
  static G4MaterialTable* table = new G4MaterialTable;
  return table;
}

std::size_t G4Material::GetNumberOfMaterials() { return GetMaterialTable()->size(); }

G4Material* G4Material::GetMaterial(const G4String& name, G4bool warning) {
  for (auto* m : *GetMaterialTable())
    if (m && m->GetName() == name) return m;
  if (warning) G4cout << "G4Material::GetMaterial() WARNING: The material: " << name << " does not exist in the table." << G4endl;
  return nullptr;
}

std::ostream& operator<<(std::ostream& os, const G4Material* m) {
  os << " Material: " << m->GetName() << "    density: " << m->GetDensity() / (g / cm3)
     << " g/cm3   I: " << m->GetIonisation()->GetMeanExcitationEnergy() / eV << " eV";
  for (std::size_t i = 0; i < m->GetNumberOfElements(); ++i)
    os << "\n" << m->GetElement(static_cast<G4int>(i)) << "\n          ElmMassFraction: "
       << m->GetFractionVector()[i] * 100 << " %";
  return os;
}

G4MaterialCutsCouple::G4MaterialCutsCouple(const G4Material* material, G4ProductionCuts* cut)
    : fMaterial(material), fCuts(cut) {}

// ------------------------------------------------------------- NIST manager

G4NistManager* G4NistManager::Instance() {
  static G4NistManager* instance = new G4NistManager;
  return instance;
}

G4NistManager::G4NistManager() {
  for (const auto& m : GetMaterialData().materials) fNames.push_back(m.name);
}

G4int G4NistManager::GetZ(const G4String& symb) const {
  const auto& s = GetMaterialData().symbols;
  for (std::size_t z = 1; z < s.size(); ++z)
    if (s[z] == symb) return static_cast<G4int>(z);
  return 0;
}

G4double G4NistManager::GetAtomicMassAmu(G4int Z) const {
  auto [first, last] = IsotopeRange(Z);
  G4double a = 0;
  for (int i = first; i >= 0 && i < last; ++i) {
    const auto& e = GetMaterialData().isotopes[i];
    a += e.abundancePercent * perCent * (e.molarMass > 0 ? e.molarMass : e.n);
  }
  return a;
}

G4Element* G4NistManager::FindOrBuildElement(G4int Z, G4bool isotopes) {
  return FindOrBuildElement(SymbolOf(Z), isotopes);
}

G4Element* G4NistManager::FindOrBuildElement(const G4String& symb, G4bool) {
  for (auto* e : *G4Element::GetElementTable())
    if (e && e->GetName() == symb) return e;
  const G4int Z = GetZ(symb);
  if (Z == 0) return nullptr;
  auto [first, last] = IsotopeRange(Z);
  auto* element = new G4Element(symb, symb, last - first);
  for (int i = first; i < last; ++i) {
    const auto& e = GetMaterialData().isotopes[i];
    element->AddIsotope(new G4Isotope(symb + std::to_string(e.n), Z, e.n), e.abundancePercent * perCent);
  }
  return element;
}

G4Material* G4NistManager::FindOrBuildMaterial(const G4String& name, G4bool, G4bool warning) {
  if (G4Material* m = FindMaterial(name)) return m;
  for (const auto& entry : GetMaterialData().materials) {
    if (entry.name != name) continue;
    auto* m = new G4Material(name, entry.density * g / cm3, static_cast<G4int>(entry.massFractions.size()),
                             name == "G4_Galactic" ? kStateGas : kStateUndefined,
                             name == "G4_Galactic" ? 2.73 * kelvin : NTP_Temperature,
                             name == "G4_Galactic" ? 3.e-18 * hep_pascal : STP_Pressure);
    for (const auto& [symbol, w] : entry.massFractions) m->AddElementByMassFraction(FindOrBuildElement(symbol), w);
    m->GetIonisation()->SetMeanExcitationEnergy(entry.meanExcitation * eV);
    return m;
  }
  if (warning) G4cout << "G4NistManager::FindOrBuildMaterial: material <" << name << "> is not built in." << G4endl;
  return nullptr;
}

// ---------------------------------------------------------- stable isotopes

G4String G4StableIsotopes::GetName(G4int Z) { return SymbolOf(Z); }

G4int G4StableIsotopes::GetNumberOfIsotopes(G4int Z) {
  auto [first, last] = IsotopeRange(Z);
  return first < 0 ? 0 : last - first;
}

G4int G4StableIsotopes::GetFirstIsotope(G4int Z) { return IsotopeRange(Z).first; }

G4int G4StableIsotopes::GetIsotopeNucleonCount(G4int number) {
  const auto& iso = GetMaterialData().isotopes;
  return (number >= 0 && number < static_cast<G4int>(iso.size())) ? iso[number].n : 0;
}

G4int G4StableIsotopes::GetProtonCount(G4int Z) { return Z; }

G4double G4StableIsotopes::GetAbundance(G4int number) {
  const auto& iso = GetMaterialData().isotopes;
  return (number >= 0 && number < static_cast<G4int>(iso.size())) ? iso[number].abundancePercent : 0.0;
}
