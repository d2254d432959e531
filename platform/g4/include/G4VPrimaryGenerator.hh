// A generator of primary vertices for an event, with a nominal position
// and time.
#pragma once

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4Event;

class G4VPrimaryGenerator {
 public:
  G4VPrimaryGenerator() = default;
  virtual ~G4VPrimaryGenerator();

  virtual void GeneratePrimaryVertex(G4Event* evt) = 0;
  G4ThreeVector GetParticlePosition() { return particle_position; }
  G4double GetParticleTime() { return particle_time; }
  void SetParticlePosition(G4ThreeVector aPosition) { particle_position = aPosition; }
  void SetParticleTime(G4double aTime) { particle_time = aTime; }

 protected:
  G4ThreeVector particle_position;
  G4double particle_time = 0.0;
};
