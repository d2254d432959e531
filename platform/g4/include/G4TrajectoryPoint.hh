#pragma once

#include "G4VTrajectoryPoint.hh"

class G4TrajectoryPoint : public G4VTrajectoryPoint {
 public:
  G4TrajectoryPoint() = default;
  explicit G4TrajectoryPoint(G4ThreeVector pos) : fPosition(pos) {}
  const G4ThreeVector GetPosition() const override { return fPosition; }

 private:
  G4ThreeVector fPosition;
};
