#pragma once

#include "G4ThreeVector.hh"
#include "G4Types.hh"

class G4VTrajectoryPoint {
 public:
  virtual ~G4VTrajectoryPoint() = default;
  virtual const G4ThreeVector GetPosition() const = 0;
};
