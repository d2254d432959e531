// A particle type: name, PDG properties and the process manager that the
// physics list gives it. A definition enters the particle table when made.
#pragma once

#include "globals.hh"

class G4ProcessManager;
class G4DecayTable;
class G4ParticleTable;

class G4ParticleDefinition {
 public:
  G4ParticleDefinition(const G4String& aName, G4double mass, G4double width, G4double charge, G4int iSpin,
                       G4int iParity, G4int iConjugation, G4int iIsospin, G4int iIsospinZ, G4int gParity,
                       const G4String& pType, G4int lepton, G4int baryon, G4int encoding, G4bool stable,
                       G4double lifetime, G4DecayTable* decaytable, G4bool shortlived = false,
                       const G4String& subType = "", G4int anti_encoding = 0, G4double magneticMoment = 0.0);
  virtual ~G4ParticleDefinition();
  G4ParticleDefinition(const G4ParticleDefinition&) = delete;
  G4ParticleDefinition& operator=(const G4ParticleDefinition&) = delete;
  G4bool operator==(const G4ParticleDefinition& right) const { return this == &right; }
  G4bool operator!=(const G4ParticleDefinition& right) const { return this != &right; }

  const G4String& GetParticleName() const { return theParticleName; }
  G4double GetPDGMass() const { return thePDGMass; }
  G4double GetPDGWidth() const { return thePDGWidth; }
  G4double GetPDGCharge() const { return thePDGCharge; }
  G4double GetPDGSpin() const { return thePDGiSpin * 0.5; }
  G4int GetPDGiSpin() const { return thePDGiSpin; }
  G4int GetPDGiParity() const { return thePDGiParity; }
  G4double GetPDGMagneticMoment() const { return thePDGMagneticMoment; }
  const G4String& GetParticleType() const { return theParticleType; }
  const G4String& GetParticleSubType() const { return theParticleSubType; }
  G4int GetLeptonNumber() const { return theLeptonNumber; }
  G4int GetBaryonNumber() const { return theBaryonNumber; }
  G4int GetPDGEncoding() const { return thePDGEncoding; }
  G4int GetAntiPDGEncoding() const { return theAntiPDGEncoding; }
  G4bool GetPDGStable() const { return thePDGStable; }
  G4double GetPDGLifeTime() const { return thePDGLifeTime; }
  G4bool IsShortLived() const { return fShortLivedFlag; }
  G4bool IsGeneralIon() const { return isGeneralIon; }
  G4int GetAtomicNumber() const { return theAtomicNumber; }
  G4int GetAtomicMass() const { return theAtomicMass; }
  G4DecayTable* GetDecayTable() const { return theDecayTable; }

  G4ProcessManager* GetProcessManager() const { return theProcessManager; }
  void SetProcessManager(G4ProcessManager* aProcessManager) { theProcessManager = aProcessManager; }
  G4ParticleTable* GetParticleTable() const;
  void DumpTable() const;
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

 protected:
  void SetAtomicNumber(G4int z) { theAtomicNumber = z; }
  void SetAtomicMass(G4int a) { theAtomicMass = a; }
  G4bool isGeneralIon = false;

 private:
  G4String theParticleName;
  G4double thePDGMass;
  G4double thePDGWidth;
  G4double thePDGCharge;
  G4int thePDGiSpin;
  G4int thePDGiParity;
  G4double thePDGMagneticMoment;
  G4String theParticleType;
  G4String theParticleSubType;
  G4int thePDGEncoding;
  G4int theAntiPDGEncoding;
  G4int theLeptonNumber;
  G4int theBaryonNumber;
  G4bool thePDGStable;
  G4double thePDGLifeTime;
  G4DecayTable* theDecayTable;
  G4bool fShortLivedFlag;
  G4int theAtomicNumber = 0;
  G4int theAtomicMass = 0;
  G4ProcessManager* theProcessManager = nullptr;
  G4int verboseLevel = 1;
};

// Declares one of the toolkit's particle singletons: Definition(), the named
// definition accessor and the short accessor, e.g. G4Proton::Proton().
#define G4_PARTICLE_SINGLETON(Class, Base, Short)      \
  class Class : public Base {                          \
   public:                                             \
    using Base::Base;                                  \
    static Class* Definition();                        \
    static Class* Short##Definition();                 \
    static Class* Short();                             \
  };
