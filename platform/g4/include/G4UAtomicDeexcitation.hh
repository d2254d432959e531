// The toolkit's atomic de-excitation. Kept with its flags; the bundled
// layer makes no fluorescence, Auger electrons or PIXE (said once).
#pragma once

#include "G4VAtomDeexcitation.hh"

class G4UAtomicDeexcitation : public G4VAtomDeexcitation {
 public:
  G4UAtomicDeexcitation();
  ~G4UAtomicDeexcitation() override;
  void InitialiseForNewRun() override;
};
