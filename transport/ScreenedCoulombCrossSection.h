// Screened Coulomb cross-section handlers of the screened nuclear recoil: per
// projectile charge class z1, the screening of every target element, the
// total cross section sigma(E) for collisions that give the target more than
// the physics cut-off, the mean free path lambda(E) of every material, and
// the draw of a collision's target ion.
//
// Units: MeV, mm, amu (element masses in g/mol, numerically equal).
#pragma once

#include <array>
#include <map>
#include <vector>

#include "globals.hh"
#include "transport/C2Function.h"
#include "transport/ScreeningFunctions.h"

class G4MaterialCutsCouple;
class G4ParticleDefinition;

// The screening of one (z1, Z) pair.
struct G4ScreeningTables {
  G4double z1 = 0;  // projectile atomic number
  G4double z2 = 0;  // target atomic number
  G4double m1 = 0;  // projectile mass of the tables (massmap), amu
  G4double m2 = 0;  // target element's molar mass, g/mol
  G4double au = 0;  // screening length, mm
  G4double emin = 0;  // physics cut-off the tables were built with, MeV
  c2_const_ptr<G4double> screeningFunction;  // phi(r), r in mm
};

class G4ScreenedCoulombCrossSection {
 public:
  using ScreeningMap = std::map<G4int, G4ScreeningTables>;
  using ParticleCache = std::map<G4int, G4ParticleDefinition*>;
  using FunctionMap = std::map<G4int, c2_const_ptr<G4double>>;

  G4ScreenedCoulombCrossSection() = default;
  // A copy has the verbosity only; its tables start empty.
  G4ScreenedCoulombCrossSection(const G4ScreenedCoulombCrossSection& other) : verbosity(other.verbosity) {}
  G4ScreenedCoulombCrossSection& operator=(const G4ScreenedCoulombCrossSection&) = delete;
  virtual ~G4ScreenedCoulombCrossSection();

  // Screening and sigma for every element of the material table that has no
  // sigma yet. The tables use the mass of `massmap`, not a1.
  virtual void LoadData(G4String screeningKey, G4int z1, G4double a1, G4double recoilCutoff) = 0;
  // A new, empty handler of the same kind.
  virtual G4ScreenedCoulombCrossSection* create() = 0;

  // lambda of every material of the material table.
  void BuildMFPTables();
  // The target ion of a collision in the couple's material.
  G4ParticleDefinition* SelectRandomUnweightedTarget(const G4MaterialCutsCouple* couple);
  // The screening of target Z; an empty record is added when there is none.
  const G4ScreeningTables* GetScreening(G4int Z) { return &screeningData[Z]; }
  // lambda of the material of this index in the material table. A material
  // made after the tables gets its sigma and lambda built here.
  const c2_const_ptr<G4double>& operator[](G4int materialIndex);

  const FunctionMap& GetCrossSections() const { return sigmaMap; }
  const FunctionMap& GetMFPTables() const { return MFPTables; }
  void SetVerbosity(G4int v) { verbosity = v; }
  G4int GetVerbosity() const { return verbosity; }

  // Standard atomic weights (g/mol) by atomic number 0...116; the mass
  // number of a long-lived isotope where there is no stable one.
  static const std::array<G4double, 117> massmap;

 protected:
  // lambda of material i from the sigma of its elements; elements without
  // one are loaded as the last LoadData asked, when there was one.
  void BuildMFPTable(std::size_t materialIndex);
  // What LoadData was last asked, so that a later material can be loaded.
  struct LoadRequest {
    bool made = false;
    G4String key;
    G4int z1 = 0;
    G4double a1 = 0;
    G4double cutoff = 0;
  };

  ScreeningMap screeningData;
  ParticleCache targetMap;
  G4int verbosity = 0;
  FunctionMap sigmaMap;
  FunctionMap MFPTables;
  LoadRequest lastLoad;
};

class G4NativeScreenedCoulombCrossSection : public G4ScreenedCoulombCrossSection {
 public:
  G4NativeScreenedCoulombCrossSection();
  G4NativeScreenedCoulombCrossSection(const G4NativeScreenedCoulombCrossSection& other) = default;
  ~G4NativeScreenedCoulombCrossSection() override;

  void LoadData(G4String screeningKey, G4int z1, G4double a1, G4double recoilCutoff) override;
  G4ScreenedCoulombCrossSection* create() override { return new G4NativeScreenedCoulombCrossSection(*this); }
  // The screening keys in ascending order.
  std::vector<G4String> GetScreeningKeys() const;

 private:
  std::map<G4String, G4ScreeningGenerator> phiMap;
};
