// Ionisation parameters of a material; here its mean excitation energy.
#pragma once

#include "globals.hh"

class G4IonisParamMat {
 public:
  G4double GetMeanExcitationEnergy() const { return fMeanExcitationEnergy; }
  void SetMeanExcitationEnergy(G4double value) { fMeanExcitationEnergy = value; }

 private:
  G4double fMeanExcitationEnergy = 0.0;
};
