// Moves a charged track along its curved path in the field of a field
// manager: adaptive steps of the driver's stepper with the relative error
// kept below epsilon, each sub-step's chord within delta chord of the path,
// and the step ending on the first boundary the navigator finds on a chord
// (located on the chord to within delta intersection of the path).
#pragma once

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4FieldManager;
class G4Navigator;

namespace g4standin {

struct FieldStep {
  G4ThreeVector position;
  G4ThreeVector direction;
  G4double kineticEnergy = 0.0;
  G4double length = 0.0;       // along the path
  G4double elapsedTime = 0.0;  // lab time
  G4double safety = 0.0;       // isotropic safety at the end point (a lower bound)
  G4bool boundary = false;
  G4bool looping = false;  // the sub-step budget ran out before maxLength
};

// False when the field manager has no chord finder, driver or stepper.
G4bool PropagateInField(G4FieldManager& fieldManager, G4Navigator& navigator, const G4ThreeVector& position,
                        const G4ThreeVector& direction, G4double kineticEnergy, G4double mass, G4double charge,
                        G4double time, G4double maxLength, FieldStep& out);

}  // namespace g4standin
