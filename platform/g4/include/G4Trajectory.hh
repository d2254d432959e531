// The track's path: its start point and the post-step point of every
// appended step.
#pragma once

#include <memory>
#include <vector>

#include "G4TrajectoryPoint.hh"
#include "G4VTrajectory.hh"

class G4Track;

class G4Trajectory : public G4VTrajectory {
 public:
  explicit G4Trajectory(const G4Track* aTrack);
  G4int GetTrackID() const override { return fTrackID; }
  G4int GetParentID() const override { return fParentID; }
  G4String GetParticleName() const override { return ParticleName; }
  G4double GetCharge() const override { return PDGCharge; }
  G4int GetPDGEncoding() const override { return PDGEncoding; }
  G4ThreeVector GetInitialMomentum() const override { return initialMomentum; }
  G4int GetPointEntries() const override { return static_cast<G4int>(positionRecord.size()); }
  G4VTrajectoryPoint* GetPoint(G4int i) const override { return positionRecord[i].get(); }
  void AppendStep(const G4Step* aStep) override;

 private:
  std::vector<std::unique_ptr<G4TrajectoryPoint>> positionRecord;
  G4int fTrackID;
  G4int fParentID;
  G4int PDGEncoding;
  G4double PDGCharge;
  G4String ParticleName;
  G4ThreeVector initialMomentum;
};
