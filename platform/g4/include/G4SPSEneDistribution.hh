// The energies of a single particle source: "Mono"; "Lin" (density
// gradient E + intercept) and "Pow" (E^alpha) between the minimum and
// maximum; "User", a histogram whose points give bin upper edges and
// weights (the first point is the lower edge of the first bin, and a weight
// given there is drawn at that energy); "Arb", a point-wise density joined
// linearly after "/gps/hist/inter Lin". Histogram energies in MeV.
#pragma once

#include <utility>
#include <vector>

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4ParticleDefinition;
class G4SPSRandomGenerator;

class G4SPSEneDistribution {
 public:
  G4SPSEneDistribution();
  ~G4SPSEneDistribution();

  void SetEnergyDisType(const G4String& DisType) { EnergyDisType = DisType; }
  const G4String& GetEnergyDisType() const { return EnergyDisType; }
  void SetEmin(G4double emi) { Emin = emi; }
  G4double GetEmin() const { return Emin; }
  void SetEmax(G4double ema) { Emax = ema; }
  G4double GetEmax() const { return Emax; }
  void SetMonoEnergy(G4double menergy) { MonoEnergy = menergy; }
  G4double GetMonoEnergy() const { return MonoEnergy; }
  void SetAlpha(G4double alp) { alpha = alp; }
  G4double GetAlpha() const { return alpha; }
  void SetGradient(G4double gr) { grad = gr; }
  void SetInterCept(G4double c) { cept = c; }
  // x: upper bin edge (MeV), y: weight.
  void UserEnergyHisto(const G4ThreeVector& input);
  // x: energy (MeV), y: density.
  void ArbEnergyHisto(const G4ThreeVector& input);
  void ArbInterpolate(const G4String& IType);
  const G4String& GetIntType() const { return IntType; }
  // "energy" or "arb".
  void ReSetHist(const G4String& atype);
  std::size_t GetUserHistoSize() const { return userPoints.size(); }
  std::size_t GetArbHistoSize() const { return arbPoints.size(); }
  void SetBiasRndm(G4SPSRandomGenerator* a) { eneRndm = a; }
  void SetVerbosity(G4int a) { verbosityLevel = a; }

  // An energy of the distribution; an unusable one (no histogram points,
  // no interpolation, an empty range) is a run-aborting error and gives 0.
  G4double GenerateOne(G4ParticleDefinition* a);
  G4double GetParticleEnergy() const { return particle_energy; }

 private:
  G4double GenerateLinear(G4double u) const;
  G4double GeneratePower(G4double u) const;
  G4double GenerateUser(G4double u);
  G4double GenerateArb(G4double u);
  void Fail(const char* what) const;

  G4String EnergyDisType = "Mono";
  G4double MonoEnergy = 1.0;  // MeV
  G4double Emin = 0.0, Emax = 1.e30;
  G4double alpha = 0.0, grad = 0.0, cept = 0.0;
  std::vector<std::pair<G4double, G4double>> userPoints, arbPoints;
  std::vector<G4double> userCumulative, arbCumulative;
  G4bool userDirty = true, arbDirty = true;
  G4String IntType = "NULL";
  G4double particle_energy = 0.0;
  G4SPSRandomGenerator* eneRndm = nullptr;
  G4int verbosityLevel = 0;
};
