// A field: its value (B, then E, ...) at a point of space and time.
#pragma once

#include "globals.hh"

class G4Field {
 public:
  explicit G4Field(G4bool gravityOn = false) : fGravityActive(gravityOn) {}
  G4Field(const G4Field&) = default;
  virtual ~G4Field();
  G4Field& operator=(const G4Field&) = default;

  // Point: x, y, z (mm) and time; fieldArr: Bx, By, Bz, Ex, Ey, Ez, ...
  virtual void GetFieldValue(const G4double Point[4], G4double* fieldArr) const = 0;
  virtual G4bool DoesFieldChangeEnergy() const = 0;
  // A copy for another thread; fails unless a field provides it.
  virtual G4Field* Clone() const;

  G4bool IsGravityActive() const { return fGravityActive; }
  void SetGravityActive(G4bool OnOffFlag) { fGravityActive = OnOffFlag; }

  static constexpr G4int MAX_NUMBER_OF_COMPONENTS = 24;

 private:
  G4bool fGravityActive = false;
};
