// A nucleus: light ions, GenericIon and the ions of the ion table.
#pragma once

#include "G4ParticleDefinition.hh"

class G4Ions : public G4ParticleDefinition {
 public:
  G4Ions(const G4String& aName, G4double mass, G4double width, G4double charge, G4int iSpin, G4int iParity,
         G4int iConjugation, G4int iIsospin, G4int iIsospinZ, G4int gParity, const G4String& pType, G4int lepton,
         G4int baryon, G4int encoding, G4bool stable, G4double lifetime, G4DecayTable* decaytable,
         G4bool shortlived, const G4String& subType = "generic", G4int anti_encoding = 0,
         G4double excitation = 0.0, G4int isomer = 0);
  G4double GetExcitationEnergy() const { return theExcitationEnergy; }
  G4int GetIsomerLevel() const { return isomerLevel; }

 private:
  friend class G4IonTable;
  G4double theExcitationEnergy;
  G4int isomerLevel;
};
