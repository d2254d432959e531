// A material: density, state, temperature, pressure and its elements with
// mass fractions and atoms per volume. Materials enter the material table
// when made and keep their index there.
#pragma once

#include <iosfwd>
#include <vector>

#include "G4Element.hh"
#include "G4ElementVector.hh"
#include "G4IonisParamMat.hh"
#include "G4MaterialTable.hh"
#include "globals.hh"

// As in the toolkit, this header brings no unit names: the two defaults are
// in internal units (kelvin; one atmosphere in MeV/mm3, e_SI = 1.602176634e-19).
static const G4double NTP_Temperature = 293.15;

enum G4State { kStateUndefined = 0, kStateSolid, kStateLiquid, kStateGas };

class G4Material {
 public:
  // A material of one element of the given Z and molar mass.
  G4Material(const G4String& name, G4double z, G4double a, G4double density, G4State state = kStateUndefined,
             G4double temp = NTP_Temperature, G4double pressure = 101325.e-15 / 1.602176634e-19);
  // A mixture; add nComponents elements or materials before use.
  G4Material(const G4String& name, G4double density, G4int nComponents, G4State state = kStateUndefined,
             G4double temp = NTP_Temperature, G4double pressure = 101325.e-15 / 1.602176634e-19);
  virtual ~G4Material();
  G4Material(const G4Material&) = delete;
  G4Material& operator=(const G4Material&) = delete;

  void AddElementByNumberOfAtoms(const G4Element* element, G4int nAtoms);
  void AddElement(G4Element* element, G4int nAtoms) { AddElementByNumberOfAtoms(element, nAtoms); }
  void AddElementByMassFraction(const G4Element* element, G4double fraction);
  void AddElement(G4Element* element, G4double fraction) { AddElementByMassFraction(element, fraction); }
  void AddMaterial(G4Material* material, G4double fraction);

  const G4String& GetName() const { return fName; }
  void SetName(const G4String& name) { fName = name; }
  G4double GetDensity() const { return fDensity; }
  G4State GetState() const { return fState; }
  G4double GetTemperature() const { return fTemp; }
  G4double GetPressure() const { return fPressure; }
  std::size_t GetNumberOfElements() const { return fElementVector.size(); }
  const G4ElementVector* GetElementVector() const { return &fElementVector; }
  const G4double* GetFractionVector() const { return fMassFractionVector.data(); }
  const G4int* GetAtomsVector() const { return fAtomsVector.data(); }
  const G4Element* GetElement(G4int iel) const { return fElementVector[iel]; }
  const G4double* GetVecNbOfAtomsPerVolume() const { return fVecNbOfAtomsPerVolume.data(); }
  G4double GetTotNbOfAtomsPerVolume() const { return fTotNbOfAtomsPerVolume; }
  G4double GetTotNbOfElectPerVolume() const { return fTotNbOfElectPerVolume; }
  G4double GetElectronDensity() const { return fTotNbOfElectPerVolume; }
  G4IonisParamMat* GetIonisation() const { return fIonisation; }
  // Z and A of a one-element material; a fatal error for a mixture.
  G4double GetZ() const;
  G4double GetA() const;
  std::size_t GetIndex() const { return fIndexInTable; }

  static G4MaterialTable* GetMaterialTable();
  static std::size_t GetNumberOfMaterials();
  static G4Material* GetMaterial(const G4String& name, G4bool warning = true);

 private:
  void Register();
  void FillComponent(const G4Element* element, G4double massFraction);
  void ComputeDerivedQuantities();

  G4String fName;
  G4double fDensity;
  G4State fState;
  G4double fTemp;
  G4double fPressure;
  G4int fNumberOfComponents;
  G4int fAdded = 0;
  G4bool fByAtoms = false;
  G4ElementVector fElementVector;
  std::vector<G4double> fMassFractionVector;
  std::vector<G4int> fAtomsVector;
  std::vector<G4double> fVecNbOfAtomsPerVolume;
  G4double fTotNbOfAtomsPerVolume = 0;
  G4double fTotNbOfElectPerVolume = 0;
  G4IonisParamMat* fIonisation;
  std::size_t fIndexInTable = 0;
};

std::ostream& operator<<(std::ostream&, const G4Material*);
